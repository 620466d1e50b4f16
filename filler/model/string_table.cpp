/*
 * Keeps the program's user-visible texts in one table of id and English source-text pairs and
 * hands them out translated, untranslated or with their placeholders filled. LoadString finds the
 * source text of an id and passes it to Qt's translation system under the context "Strings", which
 * is the same context each QT_TRANSLATE_NOOP in the table names, so extracted and looked-up texts
 * match. FormatString and FormatText fill %1 to %99 with arguments, each first shortened by
 * CutForMessage, which cuts after a number of lines or at a character boundary. SystemErrorText
 * and the month-name functions map errno values and month numbers to ids of the table.
 */
#include "filler/model/string_table.h"

#include <algorithm>
#include <cerrno>

#include <QCoreApplication>
#include <QTextBoundaryFinder>
#include <QtGlobal>

namespace {

// One row of the table: an IDS_ id and the English source text for it. The rows are constexpr, so
// the table exists at compile time and can be checked there by IdsAreDistinct.
struct Entry {
    // The key that FindSource looks up; no two rows may share it, which the static_assert below
    // enforces.
    int id;
    // Points at the string literal itself, since QT_TRANSLATE_NOOP yields its text argument
    // unchanged and only marks it for extraction. A literal lives for the whole program, so the
    // pointer stays valid, and it is what LoadString hands to translate as the source text.
    const char* text;
};

// clang-format off
constexpr Entry kEntries[] = {
    {IDS_LINKED_DATASETS, QT_TRANSLATE_NOOP("Strings",
        "This form contains linked datasets and is therefore \nnot suitable for usage with the Paxtile Rerori.")},
    {IDS_DATE_TYPE_DESCRIPTION, QT_TRANSLATE_NOOP("Strings", "Date, Min-Range = %1, Max-Range = %2")},
    {IDS_NUMBER_TYPE_DESCRIPTION, QT_TRANSLATE_NOOP("Strings",
        "Number, Precision = %1, Scale = %2, Min-Range = %3, Max-Range = %4")},
    {IDS_DEFAULT_DECIMAL_POINT, QT_TRANSLATE_NOOP("Strings", ",")},
    {IDS_DEFAULT_GROUPING_SEPARATOR, QT_TRANSLATE_NOOP("Strings", ".")},
    {IDS_MONTH_SHORT_JANUARY + 0, QT_TRANSLATE_NOOP("Strings", "Jan")},
    {IDS_MONTH_SHORT_JANUARY + 1, QT_TRANSLATE_NOOP("Strings", "Feb")},
    {IDS_MONTH_SHORT_JANUARY + 2, QT_TRANSLATE_NOOP("Strings", "Mar")},
    {IDS_MONTH_SHORT_JANUARY + 3, QT_TRANSLATE_NOOP("Strings", "Apr")},
    {IDS_MONTH_SHORT_JANUARY + 4, QT_TRANSLATE_NOOP("Strings", "May")},
    {IDS_MONTH_SHORT_JANUARY + 5, QT_TRANSLATE_NOOP("Strings", "Jun")},
    {IDS_MONTH_SHORT_JANUARY + 6, QT_TRANSLATE_NOOP("Strings", "Jul")},
    {IDS_MONTH_SHORT_JANUARY + 7, QT_TRANSLATE_NOOP("Strings", "Aug")},
    {IDS_MONTH_SHORT_JANUARY + 8, QT_TRANSLATE_NOOP("Strings", "Sep")},
    {IDS_MONTH_SHORT_JANUARY + 9, QT_TRANSLATE_NOOP("Strings", "Oct")},
    {IDS_MONTH_SHORT_JANUARY + 10, QT_TRANSLATE_NOOP("Strings", "Nov")},
    {IDS_MONTH_SHORT_JANUARY + 11, QT_TRANSLATE_NOOP("Strings", "Dec")},
    {IDS_MONTH_FULL_JANUARY + 0, QT_TRANSLATE_NOOP("Strings", "January")},
    {IDS_MONTH_FULL_JANUARY + 1, QT_TRANSLATE_NOOP("Strings", "February")},
    {IDS_MONTH_FULL_JANUARY + 2, QT_TRANSLATE_NOOP("Strings", "March")},
    {IDS_MONTH_FULL_JANUARY + 3, QT_TRANSLATE_NOOP("Strings", "April")},
    {IDS_MONTH_FULL_JANUARY + 4, QT_TRANSLATE_NOOP("Strings", "May")},
    {IDS_MONTH_FULL_JANUARY + 5, QT_TRANSLATE_NOOP("Strings", "June")},
    {IDS_MONTH_FULL_JANUARY + 6, QT_TRANSLATE_NOOP("Strings", "July")},
    {IDS_MONTH_FULL_JANUARY + 7, QT_TRANSLATE_NOOP("Strings", "August")},
    {IDS_MONTH_FULL_JANUARY + 8, QT_TRANSLATE_NOOP("Strings", "September")},
    {IDS_MONTH_FULL_JANUARY + 9, QT_TRANSLATE_NOOP("Strings", "October")},
    {IDS_MONTH_FULL_JANUARY + 10, QT_TRANSLATE_NOOP("Strings", "November")},
    {IDS_MONTH_FULL_JANUARY + 11, QT_TRANSLATE_NOOP("Strings", "December")},
    {IDS_UNKNOWN_CONTROL, QT_TRANSLATE_NOOP("Strings", "Unknown control being loaded")},
    {IDS_SAVE_ERRORS, QT_TRANSLATE_NOOP("Strings", "The following errors occured:\n%1\n%2")},
    {IDS_CORRECT_PAGE_ERRORS, QT_TRANSLATE_NOOP("Strings", "Please correct all errors of the pages:\n%1%2")},
    {IDS_PAGE_INVALID_DATA, QT_TRANSLATE_NOOP("Strings", "%1 (invalid data)\n")},
    {IDS_PAGE_MANDATORY_FIELDS, QT_TRANSLATE_NOOP("Strings", "%1 (mandatory field)\n")},
    {IDS_FIELD_MANDATORY_ON_PAGE, QT_TRANSLATE_NOOP("Strings", "%1: %2 (mandatory field)\n")},
    {IDS_FIELD_INVALID_ON_PAGE, QT_TRANSLATE_NOOP("Strings", "%1: %2 (invalid data)\n")},
    {IDS_KEPT_DESPITE_CHECKS, QT_TRANSLATE_NOOP("Strings",
        "These values are kept although their checks fail, as they already did when the record was shown:\n%1%2")},
    {IDS_FIELD_NOT_RECALCULATED, QT_TRANSLATE_NOOP("Strings",
        "Not recalculated: this value is from before the last change, because its calculation did not run to its "
        "end.")},
    {IDS_FIELD_NOT_RECALCULATED_ON_PAGE, QT_TRANSLATE_NOOP("Strings", "%1: %2 (not recalculated)\n")},
    {IDS_SAVED_NOT_RECALCULATED, QT_TRANSLATE_NOOP("Strings",
        "These calculated values were not recalculated and are saved as they stood before the last change:\n%1")},
    {IDS_SCRIPTS_UNAVAILABLE, QT_TRANSLATE_NOOP("Strings",
        "This form's calculations, defaults and validations cannot run: the script program '%1' could not be "
        "started (it is missing beside this program or the system refused it). Calculated fields are not "
        "recalculated; they are marked, and a save says so.")},
    {IDS_KEY_CANNOT_BE_EMPTY, QT_TRANSLATE_NOOP("Strings", "Key cannot be empty")},
    {IDS_UNSUPPORTED_INPUT_FILE_SIZE, QT_TRANSLATE_NOOP("Strings", "Unsupported input File size")},
    {IDS_ENCRYPTION_FAILED, QT_TRANSLATE_NOOP("Strings", "Encryption failed!")},
    {IDS_PACKAGE_HEADER_DAMAGED, QT_TRANSLATE_NOOP("Strings",
        "The package header is damaged: it is not a form package.")},
    {IDS_PACKAGE_PADDING_DAMAGED, QT_TRANSLATE_NOOP("Strings",
        "The decrypted data end in an invalid padding: the key is wrong or the file is damaged.")},
    {IDS_PACKAGE_TOO_LARGE, QT_TRANSLATE_NOOP("Strings", "The file '%1' is too large to be read into memory.")},
    {IDS_COULD_NOT_CREATE_MEMORY_FILE, QT_TRANSLATE_NOOP("Strings", "Could not create the memory file.")},
    {IDS_FILE_COULD_NOT_BE_SAVED, QT_TRANSLATE_NOOP("Strings", "The dokument\n'%1'\ncould not be saved:\n\n%2")},
    {IDS_FAILED_TO_SAVE_AS_UTF8, QT_TRANSLATE_NOOP("Strings", "Failed to save as UTF-8 encoded file.")},
    {IDS_PASSWORD_TOO_SHORT, QT_TRANSLATE_NOOP("Strings", "Password should contain more than one character.")},
    {IDS_PASSWORD_SAME_CHARACTER, QT_TRANSLATE_NOOP("Strings", "Password should not contain same character.")},
    {IDS_PASSWORD_TOO_LONG, QT_TRANSLATE_NOOP("Strings", "Please enter no more than %1 characters.")},
    {IDS_XML_PARSE_ERROR, QT_TRANSLATE_NOOP("Strings",
        "Error:\nCode = 0x%1\nSource = Line : %2; Char : %3\nError Description = %4\n")},
    {IDS_ZIP_ERROR, QT_TRANSLATE_NOOP("Strings", "The archive '%1' could not be read or written: %2")},
    {IDS_FILE_READ_ONLY_SAVE_AS,
        QT_TRANSLATE_NOOP(
            "Strings", "The file\n'%1'\nis read-only and cannot be overwritten.\n\nDo you want to save it under another name?")},
    {IDS_XML_MEMBER_NOT_WELL_FORMED, QT_TRANSLATE_NOOP("Strings",
        "The package member '%1' is not well-formed XML: line %2, column %3.\n%4")},
    {IDS_XML_MEMBER_NOT_VALID, QT_TRANSLATE_NOOP("Strings",
        "The package member '%1' does not match its schema: line %2.\n%3")},
    {IDS_XML_MEMBER_REFUSED, QT_TRANSLATE_NOOP("Strings", "The package member '%1' cannot be read: line %2.\n%3")},
    {IDS_PACKAGE_DAMAGED, QT_TRANSLATE_NOOP("Strings",
        "The package '%1' is truncated or damaged: it ends too early, or some of its bytes have changed. Open a "
        "whole copy of it.")},
    {IDS_XML_REASON_NOT_WELL_FORMED,
        QT_TRANSLATE_NOOP("Strings", "The text is not well-formed XML (error %1 of the XML reader).")},
    {IDS_XML_REASON_TOO_DEEP, QT_TRANSLATE_NOOP("Strings", "Its elements are nested more than %1 deep.")},
    {IDS_XML_REASON_TOO_LONG,
        QT_TRANSLATE_NOOP("Strings", "A text, name or value in it is longer than the XML reader takes.")},
    {IDS_XML_REASON_EMPTY, QT_TRANSLATE_NOOP("Strings", "It does not begin with an element.")},
    {IDS_XML_REASON_EXTRA_CONTENT, QT_TRANSLATE_NOOP("Strings", "Something follows the end of its root element.")},
    {IDS_XML_REASON_BAD_CHARACTER, QT_TRANSLATE_NOOP("Strings", "It holds a character that XML does not allow.")},
    {IDS_XML_REASON_ENTITY,
        QT_TRANSLATE_NOOP("Strings", "It refers to an entity ('&...;') that XML does not know, or does not end one.")},
    {IDS_XML_REASON_ATTRIBUTE, QT_TRANSLATE_NOOP("Strings",
        "An attribute is written wrongly: without quotes, '=' or value, with '<' in its value, or twice.")},
    {IDS_XML_REASON_TAG_MISMATCH, QT_TRANSLATE_NOOP("Strings", "An end tag does not match its start tag.")},
    {IDS_XML_REASON_UNFINISHED,
        QT_TRANSLATE_NOOP("Strings", "It ends before an element, comment or declaration is closed.")},
    {IDS_XML_REASON_NAMESPACE,
        QT_TRANSLATE_NOOP("Strings", "A name uses a prefix whose namespace is not declared, or is written wrongly.")},
    {IDS_XML_REASON_MARKUP, QT_TRANSLATE_NOOP("Strings", "A tag or a name is written wrongly.")},
    {IDS_XML_REASON_ENCODING, QT_TRANSLATE_NOOP("Strings", "Its character encoding is not supported.")},
    {IDS_XML_REASON_NO_ROOT, QT_TRANSLATE_NOOP("Strings", "It has no root element.")},
    {IDS_XML_REASON_DOCTYPE, QT_TRANSLATE_NOOP("Strings", "Document type declarations are not allowed.")},
    {IDS_XML_REASON_NODE_BUDGET, QT_TRANSLATE_NOOP("Strings",
        "It has more than %1 nodes, the most the documents of a form may have (setting %2).")},
    {IDS_XML_REASON_WORK_LIMIT, QT_TRANSLATE_NOOP("Strings", "Reading it took longer than its work may take.")},
    {IDS_XML_REASON_TOO_LARGE, QT_TRANSLATE_NOOP("Strings", "It is too large to be read.")},
    {IDS_XML_REASON_CROWDED_TAG, QT_TRANSLATE_NOOP("Strings", "An element has more than %1 attributes.")},
    {IDS_XML_REASON_CROWDED_ELEMENT, QT_TRANSLATE_NOOP("Strings",
        "The element '%1' has more than %2 child elements, the most an element may have where it is checked.")},
    {IDS_XML_REASON_BYTE_BUDGET, QT_TRANSLATE_NOOP("Strings",
        "It is larger than %1 MiB, the most a document may have (setting %2).")},
    {IDS_XML_REASON_DATA_BUDGET, QT_TRANSLATE_NOOP("Strings",
        "Its records, with the document they are read from, take more than %1 MiB, the most the data of a form "
        "may take (setting %2).")},
    {IDS_PACKAGE_OWN_PRINT_JOB, QT_TRANSLATE_NOOP("Strings",
        "The package '%1' is not opened: it brings a print job of its own (%2), and a package never prints "
        "itself. A print job can only be given when the program is started.")},
    {IDS_PACKAGE_CANNOT_READ, QT_TRANSLATE_NOOP("Strings", "The file cannot be read.")},
    {IDS_PACKAGE_FILE_TOO_LARGE, QT_TRANSLATE_NOOP("Strings", "The file is too large to be read into memory.")},
    {IDS_PACKAGE_NO_HEADER,
        QT_TRANSLATE_NOOP("Strings", "Unable to decrypt the file. It has no valid package header.")},
    {IDS_PACKAGE_PASSWORD_MISSING,
        QT_TRANSLATE_NOOP("Strings", "The package is protected by a password, and none was given.")},
    {IDS_PACKAGE_TRUNCATED, QT_TRANSLATE_NOOP("Strings",
        "The package is truncated or damaged: it ends too early, or some of its bytes have changed.")},
    {IDS_PACKAGE_AMBIGUOUS_NAMES,
        QT_TRANSLATE_NOOP("Strings", "Two members have the same name apart from upper and lower case.")},
    {IDS_XML_FAULT_AT, QT_TRANSLATE_NOOP("Strings", "not well-formed XML: line %1, column %2: %3")},
    {IDS_XML_REASON_SCHEMA_ELEMENT, QT_TRANSLATE_NOOP("Strings",
        "The element '%1' is not expected where it stands, or an element it needs is missing.")},
    {IDS_XML_REASON_SCHEMA_ATTRIBUTE, QT_TRANSLATE_NOOP("Strings",
        "The element '%1' has an attribute it may not have, or lacks one it needs.")},
    {IDS_XML_REASON_SCHEMA_VALUE,
        QT_TRANSLATE_NOOP("Strings", "A value of the element '%1' is not one its schema allows.")},
    {IDS_XML_REASON_SCHEMA_NAMESPACE,
        QT_TRANSLATE_NOOP("Strings", "No schema is known for the namespace '%1' of its root element.")},
    {IDS_XML_REASON_SCHEMA,
        QT_TRANSLATE_NOOP("Strings", "It does not match its schema (error %1 of the XML reader).")},
    {IDS_PACKAGE_MEMBER_LOST,
        QT_TRANSLATE_NOOP("Strings",
            "The member '%1' could not be read when the package was opened, and its stored bytes are not at hand: "
            "the package '%2' is not saved, so that nothing of it is lost.")},
    {IDS_HIGHLIGHT_MANDATORY_TEXT, QT_TRANSLATE_NOOP("Strings", "Highlight Mandatory Fields")},
    {IDS_SHOW_BORDER_HOVER_TEXT, QT_TRANSLATE_NOOP("Strings", "Show Border Hover Color")},
    {IDS_HIGHLIGHT_FIELDS_TEXT, QT_TRANSLATE_NOOP("Strings", "Highlight Fields")},
    {IDS_SHOW_ERRORS_IN_WINDOW_TEXT, QT_TRANSLATE_NOOP("Strings", "Show Error Messages in Window")},
    {IDS_ZOOM_PAGE_WIDTH, QT_TRANSLATE_NOOP("Strings", "Adjust To Page Width")},
    {IDS_ZOOM_FIT_TO_PAGE, QT_TRANSLATE_NOOP("Strings", "Fit To Page")},
    {IDS_TITLE_EXTRA_AND_HELP, QT_TRANSLATE_NOOP("Strings", "Extra and Help")},
    {IDS_TITLE_ZOOM, QT_TRANSLATE_NOOP("Strings", "Zoom")},
    {IDS_TITLE_FORM, QT_TRANSLATE_NOOP("Strings", "Form")},
    {IDS_OPEN_FILTER, QT_TRANSLATE_NOOP("Strings", "PXT Rerori Files (*.pxtp)|*.pxtp|All Files (*.*)|*.*||")},
    {IDS_SETTINGS_CAPTION, QT_TRANSLATE_NOOP("Strings", "Paxtile Rerori Settings")},
    {IDS_INDICATOR_INSTANCE, QT_TRANSLATE_NOOP("Strings", "Instance %1 of %2    ")},
    {IDS_PROXY_NAME_EMPTY, QT_TRANSLATE_NOOP("Strings", "Proxy server name cannot be empty.")},
    {IDS_PROXY_PORT_ZERO, QT_TRANSLATE_NOOP("Strings", "Proxy server port cannot be zero.")},
    {IDS_INDICATOR_PAGE, QT_TRANSLATE_NOOP("Strings", "Page %1 of %2     ")},
    {IDS_TITLE_FILE, QT_TRANSLATE_NOOP("Strings", "File")},
    {IDS_TITLE_ACTIONS, QT_TRANSLATE_NOOP("Strings", "Actions")},
    {IDS_TITLE_RECORD, QT_TRANSLATE_NOOP("Strings", "Record")},
    {IDS_FILE_NAME_TOO_LONG, QT_TRANSLATE_NOOP("Strings",
        "Unable to open the file. \nThe file name (including the full path) must not contain more than 100 "
        "characters.\nPlease rename the file accordingly.")},
    {IDS_FILE_CANNOT_BE_OPENED, QT_TRANSLATE_NOOP("Strings", "The file '%1' cannot be opened: %2")},
    {IDS_PRIVATE_FOLDER_FAILED, QT_TRANSLATE_NOOP("Strings",
        "The temporary folder of the form cannot be created: %1")},
    {IDS_UNABLE_TO_DECRYPT, QT_TRANSLATE_NOOP("Strings", "Unable to decrypt the file.")},
    {IDS_DECOMPRESSION_OR_PASSWORD_FAILED, QT_TRANSLATE_NOOP("Strings",
        "Either decompression failed or decryption failed because of the wrong password.")},
    {IDS_FORM_NOT_FOUND, QT_TRANSLATE_NOOP("Strings", "Form is not found in the package file.")},
    {IDS_FORM_PACKAGE_CANNOT_BE_OPENED, QT_TRANSLATE_NOOP("Strings",
        "The form package cannot be opened. \nPlease make sure that you use the latest version of the Paxtile "
        "Rerori.\n It can be downloaded for free at %1")},
    {IDS_FORM_INFO_MISSING, QT_TRANSLATE_NOOP("Strings",
        "The form package %1 cannot be opened: its form, of version 2.4 or 2.5, reads its title and parameters from "
        "the member info.xml, which the package does not hold. Please ask whoever made the package to add "
        "info.xml.")},
    {IDS_PACKAGE_DESCRIPTION_INVALID, QT_TRANSLATE_NOOP("Strings",
        "Unable to open the package file %1, not a valid file")},
    {IDS_DATA_FILE_INVALID, QT_TRANSLATE_NOOP("Strings",
        "Either the datafile %1 format is not valid or an incorrect password was entered")},
    {IDS_UNEXPECTED_OPEN_EXCEPTION, QT_TRANSLATE_NOOP("Strings", "Unexpected exception while opening the pxtp file.")},
    {IDS_PASSWORDS_NOT_IDENTICAL, QT_TRANSLATE_NOOP("Strings", "Passwords are not identical !")},
    {IDS_PASSWORD_OUTSIDE_CODE_PAGE, QT_TRANSLATE_NOOP("Strings",
        "The password holds characters outside the Western European character set (code page 1252), in which "
        "packages keep their passwords. Please choose another password.")},
    {IDS_SAVE_FORM_CHANGES, QT_TRANSLATE_NOOP("Strings", "Do you want to save the changes done to the form?")},
    {IDS_SAVE_EMPTY_INSTANCE, QT_TRANSLATE_NOOP("Strings", "Do you want to save this empty instance?")},
    {IDS_FILE_NOT_FOUND_ON_DISK, QT_TRANSLATE_NOOP("Strings", "The file %1 is not found in the disk.")},
    {IDS_UNSAFE_MEMBER_NAME, QT_TRANSLATE_NOOP("Strings",
        "The name '%1' would leave the folder of the package: the package '%2' is not saved.")},
    {IDS_PACKAGE_FILE_FILTER, QT_TRANSLATE_NOOP("Strings", "PXT Rerori Files (*.pxtp)|*.pxtp|All Files (*.*)|*.*||")},
    {IDS_DATA_FILE_FILTER, QT_TRANSLATE_NOOP("Strings", "Data XML File(*.xml)|*.xml||")},
    {IDS_SELECT_DATA_FILE, QT_TRANSLATE_NOOP("Strings", "Select data XML file")},
    {IDS_DELETE_INSTANCE, QT_TRANSLATE_NOOP("Strings", "Do you really want to delete the current instance?")},
    {IDS_CLEAR_INSTANCE, QT_TRANSLATE_NOOP("Strings",
        "Clear instance will clear the contents in each control. Do you really want to proceed with this "
        "operation?")},
    {IDS_DISCARD_CHANGES, QT_TRANSLATE_NOOP("Strings", "Do you really want to discard the changes?")},
    {IDS_KEY_HELD_BY_RECORD, QT_TRANSLATE_NOOP("Strings", "The key %1 is already held by instance %2.")},
    {IDS_IMPORT_REPLACES_RECORDS,
        QT_TRANSLATE_NOOP("Strings",
            "The import replaces all %1 instances of this form, with their attachments, by those of the data file. "
            "Do you want to import it?")},
    {IDS_PACKAGE_MEMBERS_DAMAGED, QT_TRANSLATE_NOOP("Strings",
        "These members of the package cannot be read; they are kept in the package as they are:\n%1")},
    {IDS_LAYOUT_NOT_WELL_FORMED, QT_TRANSLATE_NOOP("Strings",
        "The layout '%1' is not well-formed XML: line %2, column %3.\n%4\nThe page shows only what stands before "
        "that place.")},
    {IDS_LAYOUT_PAST_BUDGET,
        QT_TRANSLATE_NOOP("Strings",
            "The layout '%1' is not shown, nor any other layout that does not fit: the form's documents would be "
            "larger than the program allows (settings %2 and %3).")},
    {IDS_OPEN_PAST_WORK_LIMIT, QT_TRANSLATE_NOOP("Strings",
        "The package '%1' is not opened: reading it takes longer than the program allows for opening a form.")},
    {IDS_PACKAGE_SAME_NAMED_MEMBERS, QT_TRANSLATE_NOOP("Strings",
        "The package '%1' is not opened: its members '%2' and '%3' have the same name apart from upper and lower "
        "case, so it cannot be told which of them is meant.")},
    {IDS_PACKAGE_SAME_NAMED_NOT_SAVED, QT_TRANSLATE_NOOP("Strings",
        "The package '%1' is not saved: its members '%2' and '%3' would have the same name apart from upper and "
        "lower case, and the package could not be opened again.")},
    {IDS_PACKAGE_TOO_MANY_MEMBERS, QT_TRANSLATE_NOOP("Strings",
        "The package '%1' is not written: a package holds at most %2 members, and '%3' is the first one beyond "
        "them.")},
    {IDS_PACKAGE_PAST_SIZE_LIMIT, QT_TRANSLATE_NOOP("Strings",
        "The package '%1' is not written: a package cannot pass 4 GiB, and its members pass that with '%2'.")},
    {IDS_PACKAGE_MEMBER_NOT_WRITTEN,
        QT_TRANSLATE_NOOP("Strings", "The member '%1' could not be written into the package '%2': %3")},
    {IDS_SAVE_NOT_READABLE, QT_TRANSLATE_NOOP("Strings",
        "The package is not saved: its data would be larger than the program reads back when it opens the package "
        "(settings %1 and %2). The package on disk stays as it was.")},
    {IDS_DATA_NOT_READ_READ_ONLY, QT_TRANSLATE_NOOP("Strings",
        "The records of this package ('%1') were not read: the form opens without them. So that they stay as they "
        "are, the package cannot be saved; what you type here is not kept.")},
    {IDS_DATA_MEMBER_TOO_LARGE, QT_TRANSLATE_NOOP("Strings",
        "The records of this package ('%1') take %2 MiB, more than the program reads: a member of a package may "
        "take %3 MiB (setting %4), the data of a form %5 MiB (setting %6).")},
    {IDS_DATA_NOT_READ_NOT_SAVED, QT_TRANSLATE_NOOP("Strings",
        "The package is not saved: its records ('%1') were not read when it was opened, and a save would replace "
        "them with the records shown. The package on disk stays as it was.")},
    {IDS_PACKAGE_MEMBERS_PAST_BUDGET, QT_TRANSLATE_NOOP("Strings",
        "The package '%1' is not opened: unpacked, its members would take more than %2 MiB of memory (setting "
        "%3).")},
    {IDS_PACKAGE_PAST_MEMORY_BUDGET, QT_TRANSLATE_NOOP("Strings",
        "Unpacked, its members would take more memory than a package may (setting %1).")},
    {IDS_FORM_CHECK_MORE, QT_TRANSLATE_NOOP("Strings", "and %1 more")},
    {IDS_FORM_CHECK_LAYOUT_MISSING, QT_TRANSLATE_NOOP("Strings",
        "%1, line %2: the layout document '%3' is not in the package.")},
    {IDS_FORM_CHECK_BINDING, QT_TRANSLATE_NOOP("Strings",
        "%1, line %2: the binding names the element '%3' of the dataset '%4', which the data model does not have.")},
    {IDS_FORM_CHECK_CONDITION, QT_TRANSLATE_NOOP("Strings",
        "%1, line %2: the condition compares the element '%3', which the data model does not have.")},
    {IDS_FORM_CHECK_UNREAD_CHILD, QT_TRANSLATE_NOOP("Strings",
        "%1, line %2: the data element '%3' holds <%4>, which the form does not read; it is ignored.")},
    {IDS_FORM_CHECK_DUPLICATE_CONTROL, QT_TRANSLATE_NOOP("Strings",
        "%1, line %2: the segment has a control with the id '%3' already (line %4); only the first is shown.")},
    {IDS_FORM_CHECK_DUPLICATE_CONTROL_BLOCK, QT_TRANSLATE_NOOP("Strings",
        "%1, line %2: the block has a control with the id '%3' already (line %4); only the first is shown.")},
    {IDS_FORM_CHECK_PARAMETER_UNKNOWN, QT_TRANSLATE_NOOP("Strings",
        "%1, line %2: the form has no parameter '%3'; it is ignored. The form's parameter is '%4'.")},
    {IDS_FORM_CHECK_OPTION_UNKNOWN, QT_TRANSLATE_NOOP("Strings",
        "%1, line %2: the package description has no option '%3'; it is ignored. Its option is '%4'.")},
    {IDS_FORM_CHECK_LOCALE_UNKNOWN, QT_TRANSLATE_NOOP("Strings",
        "%1, line %2: the default locale '%3' is not understood; it is one of en_EN, de_DE, nl_NL and fr_FR. The "
        "layouts are shown in the first language they have.")},
    {IDS_FORM_CHECK_FLAG_VALUE, QT_TRANSLATE_NOOP("Strings",
        "%1, line %2: '%3' is '%4', which the program reads as %5; write true or false.")},
    {IDS_FORM_CHECK_MAIL_PLACEHOLDER, QT_TRANSLATE_NOOP("Strings",
        "%1, line %2: the placeholder %3 in '%4' names no control of the form; the mail leaves it out, with one "
        "blank after it.")},
    {IDS_FORM_CHECK_LAYOUT_LANGUAGE, QT_TRANSLATE_NOOP("Strings",
        "%1, line %2: %3 is not drawn when the language is %4, chosen by %5.")},
    {IDS_FORM_FINDINGS_NOTICE, QT_TRANSLATE_NOOP("Strings",
        "Parts of the form %1 do not work as its author wrote them; the log and pxtp verify name them.")},
    {IDS_FORM_CHECK_SEGMENT_CONDITION, QT_TRANSLATE_NOOP("Strings",
        "%1, line %2: the segment's <%3> condition compares data, which a segment does not evaluate: it counts as "
        "met whatever the data. Give it to the page or to each of the segment's controls instead.")},
    {IDS_FORM_CHECK_BLOCK_CONDITION, QT_TRANSLATE_NOOP("Strings",
        "%1, line %2: the block's <%3> condition compares data, which a block does not evaluate: it counts as "
        "met whatever the data. Give it to the page or to each of the block's controls instead.")},
    {IDS_FORM_CHECK_SELECT_KIND, QT_TRANSLATE_NOOP("Strings",
        "%1, line %2: the select list '%3' is not read in this form, which reads '%4'; the field stays a plain text "
        "field.")},
    {IDS_FORM_CHECK_PRINT_UNNAMED, QT_TRANSLATE_NOOP("Strings",
        "%1, line %2: the package permits printing, but the form names no print event or print layout (%3), so "
        "Print is not offered.")},
    {IDS_FORM_CHECK_CONDITION_KIND, QT_TRANSLATE_NOOP("Strings",
        "%1, line %2: the condition kind '%3' is not read in this form, which writes '%4': the condition counts as "
        "met (not met when inverted) whatever the data.")},
    {IDS_FORM_CHECK_CONDITION_OPERATION, QT_TRANSLATE_NOOP("Strings",
        "%1, line %2: the condition's operation '%3' is not one this form knows (%4); it is read as '%5'.")},
    {IDS_FORM_CHECK_CONDITION_CHILD, QT_TRANSLATE_NOOP("Strings",
        "%1, line %2: the condition's <%3> is not read in this form, which writes <%4>.")},
    {IDS_FORM_CHECK_CHECK_SPELLING, QT_TRANSLATE_NOOP("Strings",
        "%1, line %2: the check is written %3, which this form does not read, so the field is not checked; this form "
        "writes %4.")},
    {IDS_FORM_CHECK_CONTROL_KIND, QT_TRANSLATE_NOOP("Strings",
        "%1, line %2: the control '%3' is a '%4', a kind this form does not show (lines, boxes, ovals, polygons and "
        "barcodes stand only in 3.x forms); it is left out.")},
    {IDS_FORM_CHECK_SCRIPT_ELEMENT, QT_TRANSLATE_NOOP("Strings",
        "%1, line %2: the script names $%3, but the form's primary dataset has no element '%3'.")},
    {IDS_FORM_CHECK_FORMAT_KIND, QT_TRANSLATE_NOOP("Strings",
        "%1, line %2: the format kind '%3' is not read in this form, which writes '%4': the field is shown and typed "
        "without a format.")},
    {IDS_FORM_CHECK_ID_CONTROL, QT_TRANSLATE_NOOP("Strings",
        "%1, line %2: the select list's id control '%3' is no control of its page: choosing an item puts its text "
        "into the field and its id nowhere.")},
    {IDS_FORM_CHECK_KEY, QT_TRANSLATE_NOOP("Strings",
        "%1, line %2: the key names the element '%3', which the dataset '%4' does not have: a record's key takes "
        "nothing from it.")},
    {IDS_FORM_CHECK_CALCULATION_PATHS, QT_TRANSLATE_NOOP("Strings",
        "%1, line %2: the calculation of '%3' gives no value on some paths (it neither returns one nor sets "
        "this.value there); a calculation that gives no value keeps its last one.")},
    {IDS_FORM_CHECK_CHECKBOX_SHARED, QT_TRANSLATE_NOOP("Strings",
        "%1, line %2: the check box '%3' has no checkValue of its own, but the element '%4' is bound to %5 check "
        "boxes of its page: a click ticks each box without a value and stores true. A radio group gives each box "
        "the same checkGroup and a checkValue of its own.")},
    {IDS_FORM_CHECK_BARCODE_CODE, QT_TRANSLATE_NOOP("Strings",
        "%1, line %2: the barcode '%3' names the code '%4', which the program does not know: it draws a Code 128 "
        "instead. The codes are %5.")},
    {IDS_FORM_CHECK_BARCODE_CODE_NEAR, QT_TRANSLATE_NOOP("Strings",
        "%1, line %2: the barcode '%3' names the code '%4', which the program does not know: it draws a Code 128 "
        "instead. Write '%5'.")},
    {IDS_FORM_CHECK_BARCODE_SYMBOLOGY, QT_TRANSLATE_NOOP("Strings",
        "%1, line %2: the barcode '%3' names the symbology '%4' in barcodeCode, which the program does not know: it "
        "draws a PDF417 instead. The authoring guide lists the symbologies.")},
    {IDS_FORM_CHECK_BARCODE_SYMBOLOGY_NEAR, QT_TRANSLATE_NOOP("Strings",
        "%1, line %2: the barcode '%3' names the symbology '%4' in barcodeCode, which the program does not know: it "
        "draws a PDF417 instead. Write '%5'.")},
    {IDS_FORM_CHECK_BARCODE_NOT_DRAWN, QT_TRANSLATE_NOOP("Strings",
        "%1, line %2: the barcode '%3' names the symbology '%4', which the program does not draw: it shows nothing "
        "there.")},
    {IDS_FORM_CHECK_MORE_OF_KIND, QT_TRANSLATE_NOOP("Strings", "(and %1 more of this kind, not listed)")},
    {IDS_FORM_CHECK_DEFAULT_NOT_SCRIPT, QT_TRANSLATE_NOOP("Strings",
        "%1, line %2: the default of '%3' begins with '=', but without type=\"script\" it is a value, not a script: the field shows it as written. Write %4.")},
    {IDS_FORM_CHECK_DEFAULT_NUMBER, QT_TRANSLATE_NOOP("Strings",
        "%1, line %2: the default '%3' of the number element '%4' is no number as the data document writes numbers: the field shows it, but the calculations read the element as empty. Write '%5'.")},
    {IDS_FORM_CHECK_DEFAULT_DATE, QT_TRANSLATE_NOOP("Strings",
        "%1, line %2: the default '%3' of the date element '%4' is no date: every new record shows it as invalid text. Write SysDate for the day the record is made, or a date day first, such as 03.08.2026.")},
    {IDS_FORM_CHECK_INIT_SCRIPT_ID, QT_TRANSLATE_NOOP("Strings",
        "%1, line %2: the script '%3' does not run when the package opens, since its id does not begin with 'init:', yet the form's scripts call its function '%4'. Write id=\"%5\".")},
    {IDS_FORM_CHECK_INIT_SCRIPT_BODY, QT_TRANSLATE_NOOP("Strings",
        "%1, line %2: the text of the script '%3' stands outside <body>, where the program does not read it: none of its functions is defined. Write %4.")},
    {IDS_FORM_CHECK_SCRIPT_FUNCTION, QT_TRANSLATE_NOOP("Strings",
        "%1, line %2: the script calls %3(), which no script of the form defines (in the <body> of an 'init:' script) and the program does not give: it fails with \"%3 is not defined\".")},
    {IDS_FORM_CHECK_ELEMENT_CALL, QT_TRANSLATE_NOOP("Strings",
        "%1, line %2: $%3.%4(...) calls a function of the element, which has none, and fails with \"%4 is not a function\". Write %5.")},
    {IDS_FORM_CHECK_FIXED_VALUE_CASE, QT_TRANSLATE_NOOP("Strings",
        "%1, line %2: the condition compares the box '%3' with '%4', which it never holds (a box holds true or false, in small letters): the condition is never met. Write '%5'.")},
    {IDS_FORM_CHECK_PATH_NO_ELEMENT, QT_TRANSLATE_NOOP("Strings",
        "%1, line %2: the path '%3' names no element (the element's name follows '@'). Write '%4'.")},
    {IDS_FORM_CHECK_DATE_MASK_MINUTES, QT_TRANSLATE_NOOP("Strings",
        "%1, line %2: the mask '%3' writes the minutes (mm) where the month is MM. Write '%4'.")},
    {IDS_FORM_CHECK_CONDITION_NOT_ENABLED, QT_TRANSLATE_NOOP("Strings",
        "%1, line %2: the condition has no enabled=\"true\", so it is off and counts as met whatever the data. Write enabled=\"true\".")},
    {IDS_FORM_CHECK_BARCODE_BINDING, QT_TRANSLATE_NOOP("Strings",
        "%1, line %2: the barcode '%3' is bound to no element, so it draws nothing. Write %4.")},
    {IDS_FORM_CHECK_BINDING_SPELLING, QT_TRANSLATE_NOOP("Strings",
        "%1, line %2: the binding is written %3, which this form does not read; this form writes %4.")},
    {IDS_FORM_CHECK_SCRIPT_DECIMAL_COMMA, QT_TRANSLATE_NOOP("Strings",
        "%1, line %2: the script writes '%3' with a decimal comma, which a script reads as two numbers of which "
        "only the last counts. Write '%4'.")},
    {IDS_FORM_CHECK_SCRIPT_BOX_TEXT, QT_TRANSLATE_NOOP("Strings",
        "%1, line %2: the script compares the box '%3' with a text (%4), but a box is true or false in a script, "
        "never a text: the comparison comes out the same whatever the box holds. Write %5.")},
    {IDS_FORM_CHECK_CONTROL_CHILD, QT_TRANSLATE_NOOP("Strings",
        "%1, line %2: the <%3> of the control '%4' holds <%5>, which the form does not read; it is ignored.")},
    {IDS_FORM_CHECK_CONTROL_CHILD_NEAR, QT_TRANSLATE_NOOP("Strings",
        "%1, line %2: the <%3> of the control '%4' holds <%5>, which the form does not read; it is ignored. Write "
        "<%6>.")},
    {IDS_FORM_CHECK_CONTROL_ATTRIBUTE, QT_TRANSLATE_NOOP("Strings",
        "%1, line %2: the <%3> of the control '%4' has the attribute %5, which the form does not read; it is "
        "ignored.")},
    {IDS_FORM_CHECK_CONTROL_ATTRIBUTE_NEAR, QT_TRANSLATE_NOOP("Strings",
        "%1, line %2: the <%3> of the control '%4' has the attribute %5, which the form does not read; it is "
        "ignored. Write %6.")},
    {IDS_FORM_CHECK_HELP_SPELLING, QT_TRANSLATE_NOOP("Strings",
        "%1, line %2: the help text of the control '%3' is written %4, which this form does not read: the control "
        "shows no help text, and a refused save does not name the field by it. This form writes %5.")},
    {IDS_FORM_CHECK_SUGGESTION_EMPTY, QT_TRANSLATE_NOOP("Strings",
        "%1, line %2: the calculation of the number '%3' asks $%3.empty, which is true for a typed 0 as well: a 0 "
        "typed into the field is replaced. Ask $%3._empty == 1, which only an empty number is.")},
    {IDS_FORM_CHECK_MESSAGE_ASSIGNED, QT_TRANSLATE_NOOP("Strings",
        "%1, line %2: the script writes '.value.error =', which the program reads as '.errorMsg = =': the script "
        "does not run, and its element gets no message. Write this.value.error \"text\"; without '='.")},
    {IDS_FORM_CHECK_CONTROL_PARAM_NEAR, QT_TRANSLATE_NOOP("Strings",
        "%1, line %2: the control '%3' has the parameter '%4', which the program does not read; it is ignored. "
        "Write '%5'.")},
    {IDS_FORM_CHECK_LABEL_PLACEHOLDER, QT_TRANSLATE_NOOP("Strings",
        "%1, line %2: the title of the label '%3' holds a placeholder ${...}, which a 2.x form's label shows as "
        "written, on the screen and on paper. A read-only text field bound to the element shows its value.")},
    {IDS_FORM_CHECK_VALUE_PLACEHOLDER, QT_TRANSLATE_NOOP("Strings",
        "%1, line %2: the placeholder %4 in the %5 of the control '%3' names no field and no element of the form; "
        "it stays as written.")},
    {IDS_FORM_CHECK_PICTURE_MEMBER, QT_TRANSLATE_NOOP("Strings",
        "%1, line %2: the picture '%3' names '%4', which is no member of the package: it shows no picture.")},
    {IDS_FORM_CHECK_TARGET_COMMAND, QT_TRANSLATE_NOOP("Strings",
        "%1, line %2: the control '%3' names '%4', which is no command without 'action:' and no member of the "
        "package: a click does nothing. Write '%5'.")},
    {IDS_FORM_CHECK_TARGET_MEMBER, QT_TRANSLATE_NOOP("Strings",
        "%1, line %2: the control '%3' names '%4', which is no command, no web or mail address and no member of "
        "the package: a click does nothing.")},
    {IDS_FORM_CHECK_MAIL_RECIPIENT_PLACEHOLDER, QT_TRANSLATE_NOOP("Strings",
        "%1, line %2: '%4' holds the placeholder %3, but recipients take no placeholders: the mail is addressed "
        "to it as written.")},
    {IDS_FORM_CHECK_POLYGON_POINT, QT_TRANSLATE_NOOP("Strings",
        "%1, line %2: the polygon '%3' has the point %4, %5 outside its rectangle: a polygon's points are fractions "
        "of its width and height, from 0 to 1, and this one is drawn beyond it.")},
    {IDS_FORM_CHECK_PARAMETER_NUMBER, QT_TRANSLATE_NOOP("Strings",
        "%1, line %2: '%3' is '%4', which is no whole number; the program reads %5. Write the number alone "
        "(attMaxSize in kilobytes of 1000 bytes).")},
    {IDS_FORM_CHECK_BARCODE_PARAM, QT_TRANSLATE_NOOP("Strings",
        "%1, line %2: the Barcode control '%3' does not read the parameter '%4': its symbology is its attribute "
        "code, and its data the element it is bound to.")},
    {IDS_FORM_LANGUAGE_ENGLISH, QT_TRANSLATE_NOOP("Strings", "English")},
    {IDS_FORM_LANGUAGE_GERMAN, QT_TRANSLATE_NOOP("Strings", "German")},
    {IDS_FORM_LANGUAGE_DUTCH, QT_TRANSLATE_NOOP("Strings", "Dutch")},
    {IDS_FORM_LANGUAGE_FRENCH, QT_TRANSLATE_NOOP("Strings", "French")},
    {IDS_OXA_STREAM_FAILED, QT_TRANSLATE_NOOP("Strings", "Creating the Stream object failed")},
    {IDS_OUTPUT_PAGES_LEFT_OUT, QT_TRANSLATE_NOOP("Strings",
        "Some pages took longer to draw than a page may take: what did not fit in its time is left out of the "
        "output.")},
    {IDS_IMAGES_SAVING, QT_TRANSLATE_NOOP("Strings", "Saving the pages as images")},
    {IDS_LAYOUT_LEFT_OUT, QT_TRANSLATE_NOOP("Strings",
        "The form's layout holds more than its budget allows (elements, path points, picture pixels or picture "
        "conversion time): what did not fit is left out.")},
    {IDS_PICTURES_LEFT_OUT, QT_TRANSLATE_NOOP("Strings",
        "The form's pictures hold more than %1 million pixels, its budget (setting %2): the pictures past it show "
        "their placeholders.")},
    {IDS_PICTURES_NOT_DECODED, QT_TRANSLATE_NOOP("Strings",
        "A picture of the form takes more to decode than a picture may (time, memory or progressive scans), or is "
        "wider or higher than 65535 pixels: it is left out.")},
    {IDS_PICTURES_UNDECODABLE, QT_TRANSLATE_NOOP("Strings",
        "A picture of the form cannot be decoded (it is damaged, or of a kind or depth the program does not read): "
        "it is left out.")},
    {IDS_PICTURE_TOO_MANY_PIXELS, QT_TRANSLATE_NOOP("Strings",
        "A picture of the form has %1 x %2 pixels, more than the %3 million a picture may have (setting %4): it is "
        "left out.")},
    {IDS_PICTURE_NOT_READ_KIND, QT_TRANSLATE_NOOP("Strings",
        "The picture '%1' is left out: it is not a picture this program reads.")},
    {IDS_PICTURE_MEMBER_OUT_OF_PROPORTION, QT_TRANSLATE_NOOP("Strings",
        "The picture '%1' is left out: its member holds %2 MB, far more than a picture of %3 x %4 pixels can use "
        "(16 bytes a pixel and %5 MiB besides, setting %6).")},
    {IDS_SELECTION_REQUIRED, QT_TRANSLATE_NOOP("Strings", "A selection is required!")},
    {IDS_TARGET_REFUSED, QT_TRANSLATE_NOOP("Strings",
        "The target \"%1\" is not opened: a form opens only web addresses (http, https), mail addresses and "
        "members of its package.")},
    {IDS_TARGET_TYPE_REFUSED, QT_TRANSLATE_NOOP("Strings",
        "The package member \"%1\" is not opened: its type (%2) is no document or picture.")},
    {IDS_TARGET_NOT_FOUND, QT_TRANSLATE_NOOP("Strings",
        "The target \"%1\" of a button or link is no command (\"action:\"), no web or mail address and no member "
        "of the package: a click on it does nothing.")},
    {IDS_MANDATORY_FIELD, QT_TRANSLATE_NOOP("Strings", "This is a mandatory field.  ")},
    {IDS_CONTROLS_PAST_BUDGET,
        QT_TRANSLATE_NOOP("Strings",
            "The page '%1' has more controls than the program makes: only the first %2 are shown (setting %3).")},
    {IDS_CONTROLS_PAST_WORK_LIMIT,
        QT_TRANSLATE_NOOP("Strings",
            "Making the controls of the page '%1' took longer than showing a page may take: only the first %2 are "
            "shown.")},
    {IDS_DRAW_LAYOUT_SLOW, QT_TRANSLATE_NOOP("Strings",
        "Drawing the layout '%1' of the page '%2' takes %3 ms: the page is slow to show.")},
    {IDS_DRAW_CONTROL_SLOW, QT_TRANSLATE_NOOP("Strings",
        "Drawing the control '%1' of the page '%2' takes %3 ms: the page is slow to show.")},
    {IDS_DRAW_LAYOUT_CUT, QT_TRANSLATE_NOOP("Strings",
        "Drawing the layout '%1' of the page '%2' took longer than drawing a page may take: what did not fit in the "
        "time is left out.")},
    {IDS_DRAW_PAGE_CUT, QT_TRANSLATE_NOOP("Strings",
        "Drawing the page '%1' took longer than drawing a page may take, spread over its %2 layouts and %3 "
        "controls: what did not fit in the time is left out.")},
    {IDS_STYLE_BASE_REFUSED, QT_TRANSLATE_NOOP("Strings",
        "The style class '%1' is based on itself or on a chain of more than %2 classes: it takes nothing from its "
        "base, and the same holds for any other class like it.")},
    {IDS_STYLE_CLASSES_PAST_BUDGET, QT_TRANSLATE_NOOP("Strings",
        "The form's style classes hold more than %1 style attributes, their budget: the classes past it take "
        "nothing from their bases.")},
    {IDS_MAIL_SUPPORT_MISSING, QT_TRANSLATE_NOOP("Strings", "Unable to load mail system support.")},
    {IDS_MAIL_SEND_FAILED, QT_TRANSLATE_NOOP("Strings", "Send Mail failed to send message.")},
    {IDS_MAIL_TEXT_SHORTENED,
        QT_TRANSLATE_NOOP("Strings", "The mail's subject and text were too long to hand to the mail program and have been shortened.")},
    {IDS_MAIL_ATTACHMENT_NOT_FOUND,
        QT_TRANSLATE_NOOP("Strings", "The attachment %1 is not found in the disk, so the mail will not be sent.")},
    {IDS_ACTION_NOT_PERMITTED, QT_TRANSLATE_NOOP("Strings", "The form package does not permit this action.")},
    {IDS_SAVE_AND_UPLOAD, QT_TRANSLATE_NOOP("Strings",
        "The current form has been modified.\nDo you want to save the changes and upload it?")},
    {IDS_SAVE_CURRENT_INSTANCE, QT_TRANSLATE_NOOP("Strings", "Do you want to save the current instance?")},
    {IDS_STRING_TOO_LONG, QT_TRANSLATE_NOOP("Strings", "The string should not have more than %1 characters.")},
    {IDS_STRING_TOO_SHORT, QT_TRANSLATE_NOOP("Strings", "The string should have at least %1 characters.")},
    {IDS_NUMBER_TOO_LARGE, QT_TRANSLATE_NOOP("Strings", "The number should not be more than %1")},
    {IDS_NUMBER_TOO_SMALL, QT_TRANSLATE_NOOP("Strings", "The number should not be less than %1")},
    {IDS_INVALID_NUMBER, QT_TRANSLATE_NOOP("Strings", "Please enter a valid number.")},
    {IDS_TOO_MANY_DIGITS, QT_TRANSLATE_NOOP("Strings",
        "Too many digits. The number of digits should not be greater than %1.")},
    {IDS_DATE_FORMAT, QT_TRANSLATE_NOOP("Strings", "The date should be in %1 format (e.g. %2)")},
    {IDS_DATE_SAMPLE, QT_TRANSLATE_NOOP("Strings", "12.03.2022 12:59:00")},
    {IDS_PRINT_INSTANCE_RANGE, QT_TRANSLATE_NOOP("Strings", "Please enter instance between 1 and %1 for printing.")},
    {IDS_PRINT_PRINTING, QT_TRANSLATE_NOOP("Strings", "Printing")},
    {IDS_PRINT_ON_PRINTER, QT_TRANSLATE_NOOP("Strings", "on %1")},
    {IDS_PRINT_PAGE, QT_TRANSLATE_NOOP("Strings", "Page %1")},
    {IDS_PRINT_FAILED, QT_TRANSLATE_NOOP("Strings", "Failed to start the print job.")},
    {IDS_PRINT_FILE_FOLDER_REFUSES, QT_TRANSLATE_NOOP("Strings", "The PDF file %1 was not written: a print writes the new file beside it first, so that a cancelled print leaves the old file whole, and the folder %2 does not let you make a file in it.\nPrint to a file in a folder you may write in.")},
    {IDS_PRINT_FILE_LINK_TO_NOTHING, QT_TRANSLATE_NOOP("Strings", "The PDF file %1 was not written: it is a link to a file that does not exist, and a print does not follow such a link.\nPrint to the file itself.")},
    {IDS_PRINT_FILE_NOT_WRITTEN, QT_TRANSLATE_NOOP("Strings", "The PDF file %1 was not written: %2")},
    {IDS_PRINT_COPIES_RANGE, QT_TRANSLATE_NOOP("Strings", "Please enter a number of copies between 1 and %1.")},
    {IDS_PRINT_PRINTER_NOT_CHOSEN, QT_TRANSLATE_NOOP("Strings", "The desired printer could not be chosen.")},
    {IDS_UPLOAD_URL_EMPTY, QT_TRANSLATE_NOOP("Strings",
        "The URL where form has to be uploaded is empty. Please enter proper URL.")},
    {IDS_UPLOAD_TIMEOUT, QT_TRANSLATE_NOOP("Strings", "File could not be uploaded because of the timeout.")},
    {IDS_INTERNET_SESSION_FAILED, QT_TRANSLATE_NOOP("Strings", "Internet session could not be opened.")},
    {IDS_UNABLE_TO_CONNECT, QT_TRANSLATE_NOOP("Strings", "Unable to connect to:\n\"%1\". ")},
    {IDS_SERVER_BUSY, QT_TRANSLATE_NOOP("Strings",
        "Server busy.\nPaxtile Rerori is having trouble connecting to server at this time. Please try again later.")},
    {IDS_UPLOAD_FAILED, QT_TRANSLATE_NOOP("Strings", "Failed to upload %1 file.")},
    {IDS_SERVER_NO_LOCATION, QT_TRANSLATE_NOOP("Strings", "VEK server does not respond.\nError message: '%1'")},
    {IDS_UPLOAD_HTTP_QUESTION, QT_TRANSLATE_NOOP("Strings",
        "The form server %1 is reached over plain http: the form package travels unencrypted and the server "
        "cannot be verified.\nDo you want to upload it anyway?")},
    {IDS_UPLOAD_SCHEME_REFUSED, QT_TRANSLATE_NOOP("Strings",
        "The form package is not uploaded to \"%1\": a form package is uploaded only over https or http.")},
    {IDS_CERTIFICATE_REFUSED, QT_TRANSLATE_NOOP("Strings",
        "The certificate of the server %1 was not accepted, so nothing was sent.\n%2")},
    {IDS_SECURE_CONNECTION_FAILED, QT_TRANSLATE_NOOP("Strings",
        "No secure connection to the server %1 could be made, so nothing was sent.\n%2")},
    {IDS_LOCATION_REFUSED, QT_TRANSLATE_NOOP("Strings",
        "The server answered with the address \"%1\", which is not opened: only http and https addresses are.")},
    {IDS_UPLOAD_COPY_FAILED, QT_TRANSLATE_NOOP("Strings", "The copy of the form package for the upload could not be "
        "made: %1")},
    {IDS_HTTP_ERROR_TIMED_OUT, QT_TRANSLATE_NOOP("Strings", "HTTP Error : The request has timed out.\n")},
    {IDS_HTTP_ERROR_INTERNAL, QT_TRANSLATE_NOOP("Strings", "HTTP Error : An internal error has occurred.\n")},
    {IDS_HTTP_ERROR_INVALID_URL, QT_TRANSLATE_NOOP("Strings", "HTTP Error : The URL is invalid.\n")},
    {IDS_HTTP_ERROR_UNRECOGNIZED_SCHEME, QT_TRANSLATE_NOOP("Strings",
        "HTTP Error : The URL scheme could not be recognized or is not supported.\n")},
    {IDS_HTTP_ERROR_NAME_NOT_RESOLVED, QT_TRANSLATE_NOOP("Strings",
        "HTTP Error : The server name could not be resolved.")},
    {IDS_HTTP_ERROR_CANNOT_CONNECT, QT_TRANSLATE_NOOP("Strings",
        "HTTP Error : The attempt to connect to the server failed.")},
    {IDS_HTTP_ERROR_CONNECTION_ABORTED, QT_TRANSLATE_NOOP("Strings",
        "HTTP Error : The connection with the server has been terminated.")},
    {IDS_HTTP_ERROR_CONNECTION_RESET, QT_TRANSLATE_NOOP("Strings",
        "HTTP Error : The connection with the server has been reset.")},
    {IDS_HTTP_ERROR_INVALID_PROXY_REQUEST, QT_TRANSLATE_NOOP("Strings",
        "HTTP Error : The request to the proxy was invalid.")},
    {IDS_HTTP_ERROR_UNKNOWN, QT_TRANSLATE_NOOP("Strings", "HTTP Error : Unknown Error")},
    {IDS_UPDATE_UP_TO_DATE, QT_TRANSLATE_NOOP("Strings", "The installed program version is up to date.")},
    {IDS_UPDATE_AVAILABLE, QT_TRANSLATE_NOOP("Strings",
        "An improved program version is available! Click update button to enter download section.")},
    {IDS_UPDATE_NOT_RETRIEVED, QT_TRANSLATE_NOOP("Strings", "The program information could not be retrieved.")},
    {IDS_UPDATE_OPENING_PAGE, QT_TRANSLATE_NOOP("Strings",
        "Opening the Orvane download page in web browser. \nPlease close the application before installing the "
        "new version.")},
    {IDS_UPDATE_VERSION, QT_TRANSLATE_NOOP("Strings", "Version: ")},
    {IDS_UPDATE_CHECKING, QT_TRANSLATE_NOOP("Strings", "Looking for the program information...")},
    {IDS_UPDATE_NO_SERVER, QT_TRANSLATE_NOOP("Strings",
        "No update server is configured. Its https:// address is set as \"Update\\Server\" in the section "
        "[Configurations] of the settings file %1.")},
    {IDS_UPDATE_SERVER_NOT_HTTPS, QT_TRANSLATE_NOOP("Strings",
        "The update server %1 is not asked: only https:// servers are asked for updates. Its address is set as "
        "\"Update\\Server\" in the section [Configurations] of the settings file %2.")},
    {IDS_ATT_COLUMN_SIZE, QT_TRANSLATE_NOOP("Strings", "Size(KB)")},
    {IDS_ATT_COLUMN_NAME, QT_TRANSLATE_NOOP("Strings", "Attachments")},
    {IDS_ATT_COLUMN_NUMBER, QT_TRANSLATE_NOOP("Strings", "No.")},
    {IDS_ATT_ALL_TYPES, QT_TRANSLATE_NOOP("Strings", "All types of files can be added as attachment.")},
    {IDS_ATT_MAX_NUMBER, QT_TRANSLATE_NOOP("Strings", "No more than %1 attachments are allowed.")},
    {IDS_ATT_MAX_SIZE, QT_TRANSLATE_NOOP("Strings", "An attached file must not be over %1 KB in size.")},
    {IDS_ATT_DENIED_TYPES, QT_TRANSLATE_NOOP("Strings", "Attachments with the extension %1 are not allowed.")},
    {IDS_ATT_ALLOWED_TYPES, QT_TRANSLATE_NOOP("Strings", "Only attachments with extensions %1 are allowed.")},
    {IDS_ATT_ALL_FILES_FILTER, QT_TRANSLATE_NOOP("Strings", "All Files (*.*)|*.*||")},
    {IDS_ATT_BAD_NAME_CHARACTERS, QT_TRANSLATE_NOOP("Strings",
        "The attachment's file name contains characters which cant be handled by the PXT server.\n"
        "Please rename the file before adding it.")},
    {IDS_ATT_NOT_VALID, QT_TRANSLATE_NOOP("Strings", "%1 is not a valid attachment file.")},
    {IDS_ATT_TOO_BIG, QT_TRANSLATE_NOOP("Strings", "The attachment file size should not exceed %1KB.")},
    {IDS_ATT_TOO_MANY, QT_TRANSLATE_NOOP("Strings",
        "Cannot add a new attachment. Maximum attachments allowed is %1 which the form already has.")},
    {IDS_ATT_ASK_DELETE, QT_TRANSLATE_NOOP("Strings", "Do you really want to delete the attachment file %1?")},
    {IDS_ATT_SELECT_FOLDER, QT_TRANSLATE_NOOP("Strings", "Select folder for download")},
    {IDS_ATT_ALREADY_ATTACHED, QT_TRANSLATE_NOOP("Strings", "The selected file is already attached to the form.")},
    {IDS_ATT_COPY_FAILED, QT_TRANSLATE_NOOP("Strings", "Copying the file \"%1\" to \"%2\" failed.")},
    {IDS_ATT_DOWNLOAD_DONE, QT_TRANSLATE_NOOP("Strings", "Download completed successfully.")},
    {IDS_ATT_ASK_OVERWRITE, QT_TRANSLATE_NOOP("Strings", "The file '%1' already exists.\n Do you want to overwrite it?")},
    {IDS_ATT_DOWNLOAD_FAILED, QT_TRANSLATE_NOOP("Strings", "These files could not be exported:\n%1")},
    {IDS_ATT_CEILING, QT_TRANSLATE_NOOP("Strings",
        "The file '%1' is larger than %2 MiB and cannot be attached.")},
    {IDS_ATT_BAD_EXPORT_NAME, QT_TRANSLATE_NOOP("Strings",
        "The attachment name '%1' cannot be used as a file name.")},
    {IDS_SPEECH_INIT_FAILED, QT_TRANSLATE_NOOP("Strings", "Speech output is off: the speech service (speech-dispatcher) could not be reached.")},
    {IDS_SPEECH_INTERNAL_ERROR, QT_TRANSLATE_NOOP("Strings", "Speech output failed: the speech service (speech-dispatcher) stopped answering.")},
    {IDS_PRINT_JOB_SETTINGS, QT_TRANSLATE_NOOP("Strings", "Print Job Settings")},
    {IDS_PRINT_JOB_PAGE, QT_TRANSLATE_NOOP("Strings", "Page")},
    {IDS_PRINT_JOB_SCALE_CHARACTERS, QT_TRANSLATE_NOOP("Strings", "The scale is not valid.\nAllowed characters: + - . 0123456789")},
    {IDS_PRINT_JOB_SCALE_RANGE, QT_TRANSLATE_NOOP("Strings", "The scale is not valid.\nAllowed values are between -75 and 400.")},
    {IDS_PRINT_JOB_CONFIRM_PAGE, QT_TRANSLATE_NOOP("Strings", "About to print page %1\nPrinter: %2\nTray: %3\n\nPress OK to continue.")},
    {IDS_PRINT_JOB_VALIDITY_EXPIRED, QT_TRANSLATE_NOOP("Strings", "Form package validity expired.")},
    {IDS_PRINT_JOB_NOT_PERMITTED, QT_TRANSLATE_NOOP("Strings", "The print job %1 was not run: the package %2 does not permit print jobs from outside.")},
    {IDS_PRINT_JOB_NOT_TAKEN, QT_TRANSLATE_NOOP("Strings", "The print job %1 was not run: the package %2 was not opened for it.")},
    {IDS_IMAGE_FILTER, QT_TRANSLATE_NOOP("Strings", "PNG File(*.png)|*.png|Tiff File(*.tiff)|*.tiff||")},
    {IDS_IMAGE_OVERWRITE, QT_TRANSLATE_NOOP("Strings", "The file %1 is already found in the disk, do you want to overwrite this?")},
    {IDS_SYSTEM_NO_SUCH_FILE, QT_TRANSLATE_NOOP("Strings", "the file or folder does not exist")},
    {IDS_SYSTEM_ACCESS_DENIED, QT_TRANSLATE_NOOP("Strings", "access is denied")},
    {IDS_SYSTEM_IS_A_FOLDER, QT_TRANSLATE_NOOP("Strings", "it is a folder")},
    {IDS_SYSTEM_NOT_A_FOLDER, QT_TRANSLATE_NOOP("Strings", "a part of the path is not a folder")},
    {IDS_SYSTEM_TOO_MANY_LINKS, QT_TRANSLATE_NOOP("Strings", "the path leads through too many links")},
    {IDS_SYSTEM_NAME_TOO_LONG, QT_TRANSLATE_NOOP("Strings", "the name is too long")},
    {IDS_SYSTEM_TOO_MANY_OPEN_FILES, QT_TRANSLATE_NOOP("Strings", "too many files are open")},
    {IDS_SYSTEM_OUT_OF_MEMORY, QT_TRANSLATE_NOOP("Strings", "there is not enough memory")},
    {IDS_SYSTEM_INPUT_OUTPUT, QT_TRANSLATE_NOOP("Strings", "the disk could not be read or written")},
    {IDS_SYSTEM_DISK_FULL, QT_TRANSLATE_NOOP("Strings", "the disk is full")},
    {IDS_SYSTEM_READ_ONLY, QT_TRANSLATE_NOOP("Strings", "the disk can only be read")},
    {IDS_SYSTEM_EXISTS, QT_TRANSLATE_NOOP("Strings", "the file exists already")},
    {IDS_SYSTEM_IN_USE, QT_TRANSLATE_NOOP("Strings", "the file is in use")},
    {IDS_SYSTEM_FILE_TOO_LARGE, QT_TRANSLATE_NOOP("Strings", "the file is too large")},
    {IDS_SYSTEM_NOT_A_REGULAR_FILE, QT_TRANSLATE_NOOP("Strings", "it is not a regular file")},
    {IDS_UNKNOWN_OPTION, QT_TRANSLATE_NOOP("Strings", "Unknown option: %1\nThe options the program knows are listed by tessilo --help.")},
    {IDS_HANDOVER_NOT_TAKEN, QT_TRANSLATE_NOOP("Strings", "The package %1 was not opened: the program already running did not take it in time.\nStart the program with the package again once its window answers.")},
};
// clang-format on

// The context of every text of the table in Qt's translation system.
constexpr char kContext[] = "Strings";

// Compares every row with every other row during compilation, n times n steps for n rows. Because
// the check runs in constant evaluation, it adds nothing to the running program.
constexpr bool IdsAreDistinct()
{
    // Two rows clash only when they are distinct objects with equal ids; comparing addresses keeps
    // a row from matching itself.
    for (const Entry& a : kEntries)
        for (const Entry& b : kEntries)
            if (&a != &b && a.id == b.id)
                return false;
    return true;
}
// A duplicated id fails the build here. Otherwise FindSource would return the first row for that
// id, and the later text could never be loaded.
static_assert(IdsAreDistinct(), "two texts of the string table share an id");

// Linear search for the row with `id`; because ids are distinct, the first match is the only one.
// Returns nullptr for an id that no row has, and both StringSource and LoadString turn that into
// an empty QString.
const char* FindSource(int id)
{
    for (const Entry& entry : kEntries) {
        if (entry.id == id) {
            return entry.text;
        }
    }
    return nullptr;
}

} // namespace

// The English source text for `id`, decoded from UTF-8 and not translated, for callers that want
// the text as the table writes it. An unknown id gives an empty string.
QString StringSource(int id)
{
    const char* text = FindSource(id);
    return text ? QString::fromUtf8(text) : QString();
}

// The text for `id` in the language of the installed translators. QCoreApplication::translate
// looks up the pair of context and source text, so kContext must stay equal to the context in
// every QT_TRANSLATE_NOOP. When no translation exists for the pair, translate returns the source
// text itself. Rows with the same source text, such as IDS_OPEN_FILTER and
// IDS_PACKAGE_FILE_FILTER, therefore share one translation.
QString LoadString(int id)
{
    const char* text = FindSource(id);
    // An unknown id yields an empty string rather than any marker text, so the caller sees nothing
    // where the text would stand.
    return text ? QCoreApplication::translate(kContext, text) : QString();
}

// A short translated reason for an errno value. The reasons are lower-case phrases without a final
// full stop. Any code not listed, including 0, gives an empty string, so a caller needs its own
// wording for that case.
QString SystemErrorText(int code)
{
    // Pairs an errno value with the id of its text; several values may share one id, such as
    // EACCES and EPERM, or EMFILE and ENFILE.
    struct Reason {
        int code;
        int id;
    };
    // Function-local and constexpr, so the list is fixed at compile time and not rebuilt on each
    // call. The errno macros come from <cerrno>.
    static constexpr Reason kReasons[] = {
        {ENOENT, IDS_SYSTEM_NO_SUCH_FILE},
        {EACCES, IDS_SYSTEM_ACCESS_DENIED},
        {EPERM, IDS_SYSTEM_ACCESS_DENIED},
        {EISDIR, IDS_SYSTEM_IS_A_FOLDER},
        {ENOTDIR, IDS_SYSTEM_NOT_A_FOLDER},
        {ELOOP, IDS_SYSTEM_TOO_MANY_LINKS},
        {ENAMETOOLONG, IDS_SYSTEM_NAME_TOO_LONG},
        {EMFILE, IDS_SYSTEM_TOO_MANY_OPEN_FILES},
        {ENFILE, IDS_SYSTEM_TOO_MANY_OPEN_FILES},
        {ENOMEM, IDS_SYSTEM_OUT_OF_MEMORY},
        {EIO, IDS_SYSTEM_INPUT_OUTPUT},
        {ENOSPC, IDS_SYSTEM_DISK_FULL},
        {EDQUOT, IDS_SYSTEM_DISK_FULL},
        {EROFS, IDS_SYSTEM_READ_ONLY},
        {EEXIST, IDS_SYSTEM_EXISTS},
        {EBUSY, IDS_SYSTEM_IN_USE},
        {ETXTBSY, IDS_SYSTEM_IN_USE},
        {EFBIG, IDS_SYSTEM_FILE_TOO_LARGE},
    };
    // The first row whose code equals `code` decides. The reason comes through LoadString, so it
    // is translated like any other text of the table.
    for (const Reason& reason : kReasons) {
        if (reason.code == code) {
            return LoadString(reason.id);
        }
    }
    // An unlisted code, for example 0 or EINVAL, gives an empty string.
    return {};
}

namespace {

// Where the line after `lines` whole lines begins to be cut: the line break
// that ends the last line kept, or -1 when the text within `within` holds
// no more lines (a break at the text's end begins none). A CR LF is one break, and so are a CR or a Unicode line or
// paragraph separator alone.
qsizetype EndOfLines(const QString& text, qsizetype within, qsizetype lines)
{
    // Counts the line breaks met so far; a CR LF pair counts once, at its LF.
    qsizetype breaks = 0;
    // Only the first `within` code units are scanned, so a break beyond the character limit is
    // never counted and the character cut in CutForMessage applies instead. A CR at position
    // within - 1 whose LF lies just beyond is not counted either, because its LF is never reached.
    for (qsizetype i = 0; i < within; ++i) {
        const QChar c = text.at(i);
        // Looks past `within` only to tell a CR LF from a lone CR; the bound on text.size() keeps
        // a CR at the text's very end from being read past.
        const bool lineFeedAfter = c == u'\r' && i + 1 < text.size() && text.at(i + 1) == u'\n';
        // Counts an LF, a U+2028, a U+2029, or a CR not followed by LF. A CR followed by LF is
        // passed over here so that the pair is counted once, at its LF.
        if (c == u'\n' || c == QChar::LineSeparator || c == QChar::ParagraphSeparator
            || (c == u'\r' && !lineFeedAfter)) {
            // A break that ends the text leaves no line to cut.
            if (++breaks == lines && i + 1 < text.size()) {
                return c == u'\n' && i > 0 && text.at(i - 1) == u'\r' ? i - 1 : i;
            }
        }
    }
    // Reached when fewer than `lines` breaks lie in the scanned part. It is also reached when the
    // break that reaches `lines` is the text's last character, because nothing follows it; after
    // that break, `breaks` only grows past `lines` and cannot match again.
    return -1;
}

// The last place at or before `at` where one character as a person sees it
// (a grapheme cluster) ends and the next begins. Only the text up to a few
// characters past `at` is looked at, however long the text.
qsizetype GraphemeBoundaryBefore(const QString& text, qsizetype at)
{
    // Positions at or beyond the ends need no finder: a negative `at` gives 0, and one at or past
    // the end gives text.size(). Callers may therefore pass an unclamped position.
    if (at <= 0 || at >= text.size()) {
        return std::clamp<qsizetype>(at, 0, text.size());
    }
    // Whether a boundary lies at `at` depends on the characters before it
    // and on the one after it (a pair of surrogates, two code units).
    const qsizetype seen = std::min<qsizetype>(text.size(), at + 2);
    // The finder sees only `seen` code units, so the work grows with `at`, not with the text's
    // length. For example, with `at` 100 in a text of a million characters, only 102 units are
    // examined.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text.constData(), seen);
    finder.setPosition(at);
    // If `at` already falls between two grapheme clusters, it is returned unchanged, so a plain
    // ASCII text is cut exactly at `at`.
    if (finder.isAtBoundary()) {
        return at;
    }
    // Otherwise the cut moves back to the start of the cluster that `at` falls in. For "e"
    // followed by a combining acute accent and `at` 1, the previous boundary is 0, so the letter
    // and its accent are dropped together. For a surrogate pair at 4 and 5 and `at` 5, the result
    // is 4, so the pair is not split.
    const qsizetype before = finder.toPreviousBoundary();
    // toPreviousBoundary returns -1 when no boundary lies before the position; 0 is used then,
    // which keeps nothing of the text.
    return before < 0 ? 0 : before;
}

} // namespace

// Shortens one argument of a message to at most `most` code units and kMostArgumentLines lines,
// marking any cut with "...". A text with more lines than allowed is cut at the end of its last
// allowed line, even when it is short. A long text on few lines is cut at the last grapheme
// boundary at or before `most`. The appended "..." makes a cut result up to three code units
// longer than `most`.
QString CutForMessage(const QString& text, qsizetype most)
{
    // `kept` is both the scan limit for line breaks and the position of the character cut.
    // Clamping turns a negative `most` into 0 and a `most` past the end into the text's length.
    // With a negative `most`, even an empty text comes back as "...", since its size 0 is not at
    // most `most`.
    const qsizetype kept = std::clamp<qsizetype>(most, 0, text.size());
    // Breaks are counted only within the first `kept` units, so a line cut always lies before the
    // character limit and wins over it when both apply.
    const qsizetype endOfLines = EndOfLines(text, kept, kMostArgumentLines);
    // The text comes back whole only when it fits the length and has no break past the allowed
    // lines. For example, "abc" with `most` 5 is returned as it is.
    if (text.size() <= most && endOfLines < 0) {
        return text;
    }
    // Example with `most` 5: "abcdefgh" has no breaks, so the cut lies at
    // GraphemeBoundaryBefore(text, 5), which is 5, and the result is "abcde...". If the text had
    // more than kMostArgumentLines lines within those 5 units, the cut would lie at the break that
    // ends the last allowed line instead.
    const qsizetype cut = endOfLines >= 0 ? endOfLines : GraphemeBoundaryBefore(text, kept);
    // The line break at the cut goes with the dropped rest, so "..." follows the last kept line
    // directly.
    return text.left(cut) + QStringLiteral("...");
}

// Replaces %1 to %99 in `text` by the matching entry of `arguments`, counted from 1, in a single
// pass over `text`. Unlike chained QString::arg calls, an argument that itself holds "%1" is
// copied as it stands and not expanded again, because the scan continues in `text`, not in
// `result`. A placeholder without a matching argument, "%0" and a lone % stay as written. "%%1"
// gives a literal % followed by the first argument.
QString FormatText(const QString& text, const QStringList& arguments)
{
    QString result;
    // Reserving the template's size avoids most reallocations; the arguments may still make the
    // result longer.
    result.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // A placeholder is a % followed by a digit other than 0, so "%0" and "%05" are copied
        // literally. QChar::isDigit also accepts the decimal digits of other scripts, and their
        // digitValue is added just like an ASCII digit's.
        if (c == u'%' && i + 1 < text.size() && text.at(i + 1).isDigit() && text.at(i + 1) != u'0') {
            qsizetype end = i + 1;
            int number = 0;
            // Reads at most two digits, greedily: in "%123" the number is 12, and the "3" is
            // copied after the argument. The read does not fall back to one digit, so "%12" with
            // only three arguments stays "%12" rather than becoming the first argument followed by
            // "2".
            while (end < text.size() && end < i + 3 && text.at(end).isDigit()) {
                number = number * 10 + text.at(end).digitValue();
                ++end;
            }
            // A number beyond the argument count is not an error. Only the % is copied below, and
            // the digits follow unchanged on the next iterations, since none of them is a %.
            if (number >= 1 && number <= arguments.size()) {
                // Each argument goes through CutForMessage with only the text given, so `most`
                // takes its default and a long or many-lined value is shortened before it enters
                // the message.
                result += CutForMessage(arguments.at(number - 1));
                // `end` is one past the last digit, so setting i to end - 1 lets the loop's ++i
                // land on the first character after the placeholder.
                i = end - 1;
                continue;
            }
        }
        // Everything that is not a used placeholder, including the % of an unused one, is copied
        // one code unit at a time, which passes surrogate pairs through unchanged.
        result += c;
    }
    return result;
}

// Formats the translated text of `id`. The placeholders are filled after translation, so a
// translation may place %1 and %2 in any order. An unknown id gives an empty string whatever the
// arguments.
QString FormatString(int id, const QStringList& arguments)
{
    return FormatText(LoadString(id), arguments);
}

// The translated full name of a month numbered from 1 for January to 12 for December. It relies on
// the twelve ids from IDS_MONTH_FULL_JANUARY being rows of the table: month 3 maps to
// IDS_MONTH_FULL_JANUARY + 2, whose source text is "March". Any other number, including 0, gives
// an empty string.
QString MonthFullName(int month)
{
    // The range check keeps the lookup away from ids past the twelve month rows, which may belong
    // to other texts.
    return (month >= 1 && month <= 12) ? LoadString(IDS_MONTH_FULL_JANUARY + month - 1) : QString();
}

// The same mapping for the three-letter names from IDS_MONTH_SHORT_JANUARY. Month 5 gives the
// translation of "May", which has the same source text as the full name's row, so both share one
// translation in the "Strings" context.
QString MonthShortName(int month)
{
    return (month >= 1 && month <= 12) ? LoadString(IDS_MONTH_SHORT_JANUARY + month - 1) : QString();
}
