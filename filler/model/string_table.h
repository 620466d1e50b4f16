// The program's one string table: id -> English text, for every layer.
//
// The English texts are the source texts of Qt's translation system, all in
// the one context "Strings"; the shell loads the user-interface language's
// translation, and LoadString returns its text. Arguments are written %1,
// %2, ... and filled by FormatText, the one formatter.
#pragma once

#include <QString>
#include <QStringList>

enum StringId : int {
    IDS_LINKED_DATASETS = 5161,
    IDS_DATE_TYPE_DESCRIPTION = 51627, // %1 min-range, %2 max-range
    IDS_NUMBER_TYPE_DESCRIPTION = 51628, // %1 precision, %2 scale, %3 min-range, %4 max-range
    IDS_DEFAULT_DECIMAL_POINT = 51629,
    IDS_DEFAULT_GROUPING_SEPARATOR = 51630,
    IDS_MONTH_SHORT_JANUARY = 51706, // ... 51717 for December
    IDS_MONTH_FULL_JANUARY = 51718, // ... 51729 for December
    // From 60000 on: texts that have no resource id of their own.
    IDS_UNKNOWN_CONTROL = 60002,
    IDS_SAVE_ERRORS = 60003, // %1 script errors, %2 page errors
    IDS_CORRECT_PAGE_ERRORS = 60004, // %1 format lines, %2 mandatory lines
    IDS_PAGE_INVALID_DATA = 60005, // %1 page title
    // The package document layer.
    IDS_KEY_CANNOT_BE_EMPTY = 60010,
    IDS_UNSUPPORTED_INPUT_FILE_SIZE = 60011,
    IDS_ENCRYPTION_FAILED = 60012,
    IDS_PACKAGE_HEADER_DAMAGED = 60013,
    IDS_PACKAGE_PADDING_DAMAGED = 60014,
    IDS_PACKAGE_TOO_LARGE = 60015, // %1 path
    IDS_COULD_NOT_CREATE_MEMORY_FILE = 60016,
    IDS_FILE_COULD_NOT_BE_SAVED = 60017, // %1 path, %2 the system's reason
    IDS_FAILED_TO_SAVE_AS_UTF8 = 60018,
    IDS_PASSWORD_TOO_SHORT = 60019,
    IDS_PASSWORD_SAME_CHARACTER = 60020,
    IDS_PASSWORD_TOO_LONG = 60021, // %1 maximum length
    IDS_XML_PARSE_ERROR = 60022, // %1 code (hex), %2 line, %3 position, %4 reason
    IDS_ZIP_ERROR = 60023, // %1 archive path, %2 reason
    IDS_PACKAGE_MEMBER_LOST = 60024, // %1 member name, %2 package path
    IDS_FILE_READ_ONLY_SAVE_AS = 60025, // %1 path
    IDS_XML_MEMBER_NOT_WELL_FORMED = 60026, // %1 member, %2 line, %3 column, %4 the parser's reason
    IDS_XML_MEMBER_NOT_VALID = 60027, // %1 member, %2 line, %3 the reason
    IDS_XML_MEMBER_REFUSED = 60028, // %1 member, %2 line, %3 the reason
    IDS_PACKAGE_DAMAGED = 60029, // %1 path
    // Why an XML document is refused, in the program's words (the reason of
    // the messages above).
    IDS_XML_REASON_NOT_WELL_FORMED = 60800, // %1 the XML reader's error number
    IDS_XML_REASON_TOO_DEEP = 60801, // %1 the depth
    IDS_XML_REASON_TOO_LONG = 60802,
    IDS_XML_REASON_EMPTY = 60803,
    IDS_XML_REASON_EXTRA_CONTENT = 60804,
    IDS_XML_REASON_BAD_CHARACTER = 60805,
    IDS_XML_REASON_ENTITY = 60806,
    IDS_XML_REASON_ATTRIBUTE = 60807,
    IDS_XML_REASON_TAG_MISMATCH = 60808,
    IDS_XML_REASON_UNFINISHED = 60809,
    IDS_XML_REASON_NAMESPACE = 60810,
    IDS_XML_REASON_MARKUP = 60811,
    IDS_XML_REASON_ENCODING = 60812,
    IDS_XML_REASON_NO_ROOT = 60813,
    IDS_XML_REASON_DOCTYPE = 60814,
    IDS_XML_REASON_NODE_BUDGET = 60815, // %1 nodes, %2 the setting
    IDS_XML_REASON_WORK_LIMIT = 60816,
    IDS_XML_REASON_TOO_LARGE = 60817,
    IDS_XML_REASON_CROWDED_TAG = 60818, // %1 the most attributes
    IDS_XML_REASON_CROWDED_ELEMENT = 61858, // %1 element, %2 the most child elements
    IDS_XML_REASON_BYTE_BUDGET = 60819, // %1 MiB, %2 the setting
    IDS_XML_REASON_DATA_BUDGET = 60833, // %1 MiB, %2 the setting
    IDS_PACKAGE_OWN_PRINT_JOB = 60820, // %1 package path, %2 member
    // Why the package tool cannot open a package.
    IDS_PACKAGE_CANNOT_READ = 60821,
    IDS_PACKAGE_FILE_TOO_LARGE = 60822,
    IDS_PACKAGE_NO_HEADER = 60823,
    IDS_PACKAGE_PASSWORD_MISSING = 60824,
    IDS_PACKAGE_TRUNCATED = 60825,
    IDS_PACKAGE_AMBIGUOUS_NAMES = 60826,
    IDS_XML_FAULT_AT = 60827, // %1 line, %2 column, %3 the reason
    IDS_XML_REASON_SCHEMA_ELEMENT = 60828, // %1 element
    IDS_XML_REASON_SCHEMA_ATTRIBUTE = 60829, // %1 element
    IDS_XML_REASON_SCHEMA_VALUE = 60830, // %1 element
    IDS_XML_REASON_SCHEMA_NAMESPACE = 60831, // %1 namespace
    IDS_XML_REASON_SCHEMA = 60832, // %1 the XML reader's error number
    // The shell's bar titles, status panes, open filter, zoom entries and
    // highlight bar.
    IDS_HIGHLIGHT_MANDATORY_TEXT = 110,
    IDS_SHOW_BORDER_HOVER_TEXT = 111,
    IDS_HIGHLIGHT_FIELDS_TEXT = 112,
    IDS_SHOW_ERRORS_IN_WINDOW_TEXT = 113,
    IDS_ZOOM_PAGE_WIDTH = 32906,
    IDS_ZOOM_FIT_TO_PAGE = 32907,
    IDS_TITLE_EXTRA_AND_HELP = 51514,
    IDS_TITLE_ZOOM = 51515,
    IDS_TITLE_FORM = 51516,
    IDS_OPEN_FILTER = 51636, // in the "text|pattern|...||" form
    IDS_SETTINGS_CAPTION = 51644,
    IDS_INDICATOR_INSTANCE = 51655, // %1 instance, %2 count
    IDS_PROXY_NAME_EMPTY = 51666,
    IDS_PROXY_PORT_ZERO = 51667,
    IDS_INDICATOR_PAGE = 51669, // %1 page, %2 count
    IDS_TITLE_FILE = 51672,
    IDS_TITLE_ACTIONS = 51674,
    IDS_TITLE_RECORD = 51675,
    // The package document: opening.
    IDS_FILE_NAME_TOO_LONG = 60030,
    IDS_FILE_CANNOT_BE_OPENED = 60031, // %1 path, %2 the system's reason
    IDS_PRIVATE_FOLDER_FAILED = 60032, // %1 the system's reason
    IDS_UNABLE_TO_DECRYPT = 60033,
    IDS_DECOMPRESSION_OR_PASSWORD_FAILED = 60034,
    IDS_FORM_NOT_FOUND = 60035,
    IDS_FORM_PACKAGE_CANNOT_BE_OPENED = 60036, // %1 the download address
    IDS_FORM_INFO_MISSING = 60960, // %1 package path
    IDS_PACKAGE_DESCRIPTION_INVALID = 60038, // %1 member path
    IDS_DATA_FILE_INVALID = 60039, // %1 data file path
    IDS_UNEXPECTED_OPEN_EXCEPTION = 60040,
    // The package document: saving, closing, export and import.
    IDS_PASSWORDS_NOT_IDENTICAL = 60042,
    IDS_PASSWORD_OUTSIDE_CODE_PAGE = 60043,
    IDS_SAVE_FORM_CHANGES = 60044,
    IDS_SAVE_EMPTY_INSTANCE = 60045,
    IDS_FILE_NOT_FOUND_ON_DISK = 60046, // %1 path
    IDS_UNSAFE_MEMBER_NAME = 60047, // %1 member name, %2 package path
    IDS_PACKAGE_FILE_FILTER = 60048,
    IDS_DATA_FILE_FILTER = 60049,
    IDS_SELECT_DATA_FILE = 60050,
    // The package document: record commands.
    IDS_DELETE_INSTANCE = 60051,
    IDS_CLEAR_INSTANCE = 60052,
    IDS_DISCARD_CHANGES = 60053,
    IDS_KEY_HELD_BY_RECORD = 60055, // %1 the key, %2 the number of the record that holds it
    IDS_IMPORT_REPLACES_RECORDS = 60056, // %1 the number of records replaced
    IDS_PACKAGE_MEMBERS_DAMAGED = 60054, // %1 member names, one a line
    IDS_LAYOUT_PAST_BUDGET = 60057, // %1 layout member, %2 and %3 the settings of the budgets
    IDS_LAYOUT_NOT_WELL_FORMED = 60058, // %1 layout member, %2 line, %3 column, %4 the parser's reason
    IDS_OPEN_PAST_WORK_LIMIT = 60093, // %1 package path
    IDS_SAVE_NOT_READABLE = 60094, // %1 and %2 the settings of the budgets
    // The package's records were not read whole: %1 the data member.
    IDS_DATA_NOT_READ_READ_ONLY = 60970,
    IDS_DATA_NOT_READ_NOT_SAVED = 60971,
    // The records' member is larger than a member may be read: %1 the
    // member, %2 its size in MiB, %3 and %4 a member's budget in MiB and its
    // setting, %5 and %6 the data's.
    IDS_DATA_MEMBER_TOO_LARGE = 60974,
    // A package whose members would take more memory than a package may:
    // %1 path, %2 the budget in MiB, %3 the setting.
    IDS_PACKAGE_MEMBERS_PAST_BUDGET = 60972,
    IDS_PACKAGE_PAST_MEMORY_BUDGET = 60973, // %1 the setting
    // Two members of one name apart from case: %1 package path, %2 and %3 the
    // members.
    IDS_PACKAGE_SAME_NAMED_MEMBERS = 60111,
    IDS_PACKAGE_SAME_NAMED_NOT_SAVED = 60112,
    // A package past what the format holds: %1 package path, %2 the most
    // members, %3 the first member that does not fit.
    IDS_PACKAGE_TOO_MANY_MEMBERS = 60185,
    IDS_PACKAGE_PAST_SIZE_LIMIT = 60186, // %1 package path, %2 the first member that does not fit
    IDS_PACKAGE_MEMBER_NOT_WRITTEN = 60187, // %1 member, %2 package path, %3 reason
    // What the form names that the package or its data model does not hold;
    // %1 the member, %2 the line in it.
    IDS_FORM_CHECK_MORE = 60081, // %1 how many findings (or lines of a list) more
    IDS_FORM_CHECK_LAYOUT_MISSING = 60082, // %3 the layout document
    IDS_FORM_CHECK_BINDING = 60083, // %3 the element, %4 its dataset
    IDS_FORM_CHECK_CONDITION = 60084, // %3 the element
    IDS_FORM_CHECK_UNREAD_CHILD = 60085, // %3 the data element, %4 the child's name
    IDS_FORM_CHECK_DUPLICATE_CONTROL = 60086, // %3 the control id, %4 the line of the first
    IDS_FORM_CHECK_DUPLICATE_CONTROL_BLOCK = 60087, // the same in a 3.x block
    // What the program passes over although the package holds it: %1 the
    // member, %2 the line.
    IDS_FORM_CHECK_PARAMETER_UNKNOWN = 60850, // %3 the parameter, %4 the one the program knows
    IDS_FORM_CHECK_OPTION_UNKNOWN = 60851, // %3 the option, %4 the one the program knows
    IDS_FORM_CHECK_LOCALE_UNKNOWN = 60852, // %3 the default locale given
    IDS_FORM_CHECK_FLAG_VALUE = 61820, // %3 the parameter, %4 its value, %5 true or false as read
    IDS_FORM_CHECK_MAIL_PLACEHOLDER = 61821, // %3 the placeholder, %4 the mail's parameter
    IDS_FORM_CHECK_LAYOUT_LANGUAGE = 60853, // %3 the layout document, %4 the language, %5 the variant choosing it
    IDS_FORM_LANGUAGE_ENGLISH = 60854, // the names of the form's languages
    IDS_FORM_LANGUAGE_GERMAN = 60855,
    IDS_FORM_LANGUAGE_DUTCH = 60856,
    IDS_FORM_LANGUAGE_FRENCH = 60857,
    IDS_FIELD_MANDATORY_ON_PAGE = 60858, // %1 page title, %2 the field's name
    IDS_FIELD_INVALID_ON_PAGE = 60859, // %1 page title, %2 the field's name
    IDS_KEPT_DESPITE_CHECKS = 61822, // %1 the scripts' messages, %2 the fields' lines (IDS_FIELD_INVALID_ON_PAGE)
    IDS_FORM_FINDINGS_NOTICE = 60870, // %1 the package's file name
    IDS_FIELD_NOT_RECALCULATED = 61930, // a calculated field its last calculation left as it was
    IDS_FIELD_NOT_RECALCULATED_ON_PAGE = 61931, // %1 page title, %2 the field's name
    IDS_SAVED_NOT_RECALCULATED = 61932, // %1 the fields' lines (IDS_FIELD_NOT_RECALCULATED_ON_PAGE)
    IDS_SCRIPTS_UNAVAILABLE = 61933, // %1 the script program's file name
    IDS_FORM_CHECK_SEGMENT_CONDITION = 60871, // %3 the condition's role (visible, printable, editable)
    IDS_FORM_CHECK_BLOCK_CONDITION = 60875, // the same of a 3.x block
    IDS_FORM_CHECK_SELECT_KIND = 60872, // %3 the select kind written, %4 the one the form's family reads
    IDS_FORM_CHECK_PRINT_UNNAMED = 60873, // %3 what names a print in the form's family
    IDS_PAGE_MANDATORY_FIELDS = 60874, // %1 page title
    IDS_FORM_CHECK_CONDITION_KIND = 60940, // %3 the condition kind written, %4 the one the form's family reads
    IDS_FORM_CHECK_CONDITION_OPERATION = 60941, // %3 the operation, %4 those the family knows, %5 the one read
    IDS_FORM_CHECK_CONDITION_CHILD = 60942, // %3 the child written, %4 the one the form's family reads
    IDS_FORM_CHECK_CHECK_SPELLING = 60943, // %3 the check as written, %4 as the form's family writes it
    IDS_FORM_CHECK_CONTROL_KIND = 60944, // %3 the control id, %4 its kind
    IDS_FORM_CHECK_SCRIPT_ELEMENT = 60945, // %3 the element the script names
    IDS_FORM_CHECK_FORMAT_KIND = 60961, // %3 the format kind written, %4 the one the form's family reads
    IDS_FORM_CHECK_ID_CONTROL = 60962, // %3 the id control named
    IDS_FORM_CHECK_KEY = 60963, // %3 the element the key names, %4 the dataset
    IDS_FORM_CHECK_CALCULATION_PATHS = 60964, // %3 the element calculated
    // Check boxes and barcodes as the form writes them: %1 the member, %2
    // the line, %3 the control's id.
    IDS_FORM_CHECK_CHECKBOX_SHARED = 60985, // %4 the element, %5 how many boxes of the page it binds
    IDS_FORM_CHECK_BARCODE_CODE = 60986, // %4 the code written, %5 the codes known
    IDS_FORM_CHECK_BARCODE_CODE_NEAR = 60987, // %4 the code written, %5 the one meant
    IDS_FORM_CHECK_BARCODE_SYMBOLOGY = 60988, // %4 the symbology written
    IDS_FORM_CHECK_BARCODE_SYMBOLOGY_NEAR = 60989, // %4 the symbology written, %5 the one meant
    IDS_FORM_CHECK_BARCODE_NOT_DRAWN = 60990, // %4 the symbology
    IDS_FORM_CHECK_BARCODE_PARAM = 60991, // %4 the parameter
    // What a control holds that the form does not read: %3 the element that
    // holds it (control, help, format), %4 the control's id, %5 the name
    // written, %6 the one meant.
    IDS_FORM_CHECK_CONTROL_CHILD = 61840,
    IDS_FORM_CHECK_CONTROL_CHILD_NEAR = 61841,
    IDS_FORM_CHECK_CONTROL_ATTRIBUTE = 61842,
    IDS_FORM_CHECK_CONTROL_ATTRIBUTE_NEAR = 61843,
    // %3 the control's id, %4 the help as written, %5 as the form's family
    // writes it.
    IDS_FORM_CHECK_HELP_SPELLING = 61844,
    IDS_FORM_CHECK_SUGGESTION_EMPTY = 61846, // %3 the number element calculated
    IDS_FORM_CHECK_MESSAGE_ASSIGNED = 61847,
    IDS_FORM_CHECK_CONTROL_PARAM_NEAR = 61848, // %3 the control's id, %4 the parameter, %5 the one meant
    IDS_FORM_CHECK_LABEL_PLACEHOLDER = 61849, // %3 the label's id
    IDS_FORM_CHECK_VALUE_PLACEHOLDER = 61850, // %3 the control's id, %4 the placeholder, %5 what holds it
    IDS_FORM_CHECK_PICTURE_MEMBER = 61851, // %3 the picture's id, %4 the member it names
    IDS_FORM_CHECK_TARGET_COMMAND = 61852, // %3 the control's id, %4 its target, %5 the command meant
    IDS_FORM_CHECK_TARGET_MEMBER = 61853, // %3 the control's id, %4 its target
    IDS_FORM_CHECK_MAIL_RECIPIENT_PLACEHOLDER = 61854, // %3 the placeholder, %4 the mail's parameter
    IDS_FORM_CHECK_PARAMETER_NUMBER = 61855, // %3 the parameter, %4 its value, %5 the number read
    IDS_FORM_CHECK_POLYGON_POINT = 61856, // %3 the polygon's id, %4 and %5 the point's x and y
    // After a finding: %1 the findings of its kind after it, not listed.
    IDS_FORM_CHECK_MORE_OF_KIND = 61857,
    // What breaks a form without a word: %1 the member, %2 the line.
    IDS_FORM_CHECK_DEFAULT_NOT_SCRIPT = 61870, // %3 the element, %4 the default as a script default
    IDS_FORM_CHECK_DEFAULT_NUMBER
    = 61871, // %3 the default, %4 the number element, %5 the default as the data document writes it
    IDS_FORM_CHECK_DEFAULT_DATE = 61872, // %3 the default, %4 the date element
    IDS_FORM_CHECK_INIT_SCRIPT_ID
    = 61873, // %3 the script's id, %4 a function of it the form's scripts call, %5 the id meant
    IDS_FORM_CHECK_INIT_SCRIPT_BODY = 61874, // %3 the script's id, %4 the script as the program reads it
    IDS_FORM_CHECK_SCRIPT_FUNCTION = 61875, // %3 the function called
    IDS_FORM_CHECK_ELEMENT_CALL = 61876, // %3 the element, %4 the function called on it, %5 the call meant
    IDS_FORM_CHECK_FIXED_VALUE_CASE = 61877, // %3 the boolean element, %4 the fixed value, %5 the value meant
    IDS_FORM_CHECK_PATH_NO_ELEMENT = 61878, // %3 the path written, %4 the path meant
    IDS_FORM_CHECK_DATE_MASK_MINUTES = 61879, // %3 the mask written, %4 the mask meant
    IDS_FORM_CHECK_CONDITION_NOT_ENABLED = 61880,
    IDS_FORM_CHECK_BARCODE_BINDING = 61881, // %3 the control's id, %4 a binding as the form writes it
    IDS_FORM_CHECK_BINDING_SPELLING = 61882, // %3 the binding as written, %4 as the form's family writes it
    IDS_FORM_CHECK_SCRIPT_DECIMAL_COMMA = 61883, // %3 the number as written, %4 as a script writes it
    IDS_FORM_CHECK_SCRIPT_BOX_TEXT = 61884, // %3 the box's element, %4 the comparison written, %5 the one meant
    // The package document: actions and mail.
    IDS_MAIL_SUPPORT_MISSING = 60060,
    IDS_MAIL_SEND_FAILED = 60061,
    IDS_MAIL_ATTACHMENT_NOT_FOUND = 60062, // %1 path
    IDS_ACTION_NOT_PERMITTED = 60063,
    IDS_MAIL_TEXT_SHORTENED = 60064,
    IDS_SAVE_AND_UPLOAD = 51497,
    IDS_SAVE_CURRENT_INSTANCE = 51638,
    // The text field's validation.
    IDS_STRING_TOO_LONG = 51738, // %1 maximum length
    IDS_STRING_TOO_SHORT = 51737, // %1 minimum length
    IDS_NUMBER_TOO_LARGE = 51740, // %1 maximum
    IDS_NUMBER_TOO_SMALL = 51739, // %1 minimum
    IDS_INVALID_NUMBER = 51694,
    IDS_TOO_MANY_DIGITS = 51742, // %1 precision
    IDS_DATE_FORMAT = 51692, // %1 mask, %2 the sample in that mask
    IDS_DATE_SAMPLE = 51691,
    // The form view: layout documents.
    IDS_OXA_STREAM_FAILED = 60102,
    IDS_MANDATORY_FIELD = 60103,
    // What a budget left out of a shown document.
    IDS_LAYOUT_LEFT_OUT = 60104,
    IDS_PICTURES_LEFT_OUT = 60105, // %1 the budget in millions of pixels, %2 the setting
    IDS_PICTURES_NOT_DECODED = 60106,
    IDS_PICTURES_UNDECODABLE = 60107,
    IDS_PICTURE_MEMBER_OUT_OF_PROPORTION = 60108, // %1 member, %2 MB, %3 x %4 pixels, %5 MiB besides, %6 setting
    IDS_PICTURE_TOO_MANY_PIXELS = 60113, // %1 x %2 pixels, %3 millions, %4 setting
    IDS_PICTURE_NOT_READ_KIND = 60114, // %1 the member
    IDS_CONTROLS_PAST_BUDGET = 60109, // %1 page, %2 the controls made, %3 the setting
    IDS_CONTROLS_PAST_WORK_LIMIT = 60110, // %1 page, %2 the controls made
    // Which part of a page makes its draw slow.
    IDS_DRAW_LAYOUT_SLOW = 60191, // %1 the layout member, %2 page, %3 milliseconds
    IDS_DRAW_CONTROL_SLOW = 60192, // %1 the control, %2 page, %3 milliseconds
    IDS_DRAW_LAYOUT_CUT = 60193, // %1 the layout member, %2 page
    IDS_DRAW_PAGE_CUT = 60194, // %1 page, %2 its layouts, %3 its controls
    IDS_STYLE_BASE_REFUSED = 60701, // %1 the style class, %2 the deepest chain of bases
    IDS_STYLE_CLASSES_PAST_BUDGET = 60702, // %1 the budget of style attributes
    // The form controls.
    IDS_SELECTION_REQUIRED = 114,
    IDS_TARGET_REFUSED = 60120, // %1 the target
    IDS_TARGET_TYPE_REFUSED = 60121, // %1 the member, %2 its type
    IDS_TARGET_NOT_FOUND = 60122, // %1 the target (in the log)
    // Printing.
    IDS_PRINT_INSTANCE_RANGE = 51621, // %1 the instance count
    IDS_PRINT_PRINTING = 60150,
    IDS_PRINT_ON_PRINTER = 61504, // %1 the printer
    IDS_PRINT_PAGE = 61507, // %1 the page number
    IDS_PRINT_FAILED = 61702,
    IDS_PRINT_FILE_FOLDER_REFUSES = 60791, // %1 the PDF file, %2 its folder
    IDS_PRINT_FILE_LINK_TO_NOTHING = 60792, // %1 the PDF file
    IDS_PRINT_FILE_NOT_WRITTEN = 60793, // %1 the PDF file, %2 the system's reason
    IDS_PRINT_COPIES_RANGE = 60151, // %1 the largest number of copies
    IDS_PRINT_PRINTER_NOT_CHOSEN = 61574,
    IDS_OUTPUT_PAGES_LEFT_OUT = 60157,
    IDS_IMAGES_SAVING = 60158,
    // The upload of a package and the other network transfers.
    IDS_UPLOAD_URL_EMPTY = 51751,
    IDS_UPLOAD_TIMEOUT = 51773,
    IDS_INTERNET_SESSION_FAILED = 521,
    IDS_UNABLE_TO_CONNECT = 522, // %1 the address
    IDS_SERVER_BUSY = 60130,
    IDS_UPLOAD_FAILED = 60131, // %1 the file
    IDS_SERVER_NO_LOCATION = 60132, // %1 the server's status text
    IDS_UPLOAD_HTTP_QUESTION = 60133, // %1 the host
    IDS_UPLOAD_SCHEME_REFUSED = 60134, // %1 the address
    IDS_CERTIFICATE_REFUSED = 60135, // %1 the host, %2 the reason
    IDS_SECURE_CONNECTION_FAILED = 60136, // %1 the host, %2 the reason
    IDS_LOCATION_REFUSED = 60137, // %1 the address
    IDS_UPLOAD_COPY_FAILED = 60138, // %1 the system's reason
    // The HTTP errors of a transfer, by the number they always had.
    IDS_HTTP_ERROR_TIMED_OUT = 12002,
    IDS_HTTP_ERROR_INTERNAL = 12004,
    IDS_HTTP_ERROR_INVALID_URL = 12005,
    IDS_HTTP_ERROR_UNRECOGNIZED_SCHEME = 12006,
    IDS_HTTP_ERROR_NAME_NOT_RESOLVED = 12007,
    IDS_HTTP_ERROR_CANNOT_CONNECT = 12029,
    IDS_HTTP_ERROR_CONNECTION_ABORTED = 12030,
    IDS_HTTP_ERROR_CONNECTION_RESET = 12031,
    IDS_HTTP_ERROR_INVALID_PROXY_REQUEST = 12033,
    IDS_HTTP_ERROR_UNKNOWN = 12035,
    // The update check.
    IDS_UPDATE_UP_TO_DATE = 523,
    IDS_UPDATE_AVAILABLE = 524,
    IDS_UPDATE_NOT_RETRIEVED = 525,
    IDS_UPDATE_OPENING_PAGE = 526,
    IDS_UPDATE_VERSION = 527,
    IDS_UPDATE_CHECKING = 60139,
    IDS_UPDATE_NO_SERVER = 60171, // %1 the settings file
    IDS_UPDATE_SERVER_NOT_HTTPS = 60172, // %1 the server, %2 the settings file
    // The attachments dialog.
    IDS_ATT_COLUMN_SIZE = 51732,
    IDS_ATT_COLUMN_NAME = 51733,
    IDS_ATT_COLUMN_NUMBER = 51734,
    IDS_ATT_ALL_TYPES = 51752,
    IDS_ATT_MAX_NUMBER = 51753, // %1 number
    IDS_ATT_MAX_SIZE = 51754, // %1 KB
    IDS_ATT_DENIED_TYPES = 51755, // %1 the option text
    IDS_ATT_ALLOWED_TYPES = 51756, // %1 the option text
    IDS_ATT_ALL_FILES_FILTER = 51761,
    IDS_ATT_BAD_NAME_CHARACTERS = 51498,
    IDS_ATT_NOT_VALID = 51696, // %1 path
    IDS_ATT_TOO_BIG = 51697, // %1 KB
    IDS_ATT_TOO_MANY = 51698, // %1 number
    IDS_ATT_ASK_DELETE = 51699, // %1 name
    IDS_ATT_SELECT_FOLDER = 51700,
    IDS_ATT_ALREADY_ATTACHED = 51701,
    IDS_ATT_COPY_FAILED = 51774, // %1 attachment, %2 target or reason
    IDS_ATT_DOWNLOAD_DONE = 51777,
    IDS_ATT_ASK_OVERWRITE = 32911, // %1 target
    IDS_ATT_DOWNLOAD_FAILED = 60160, // %1 the files that failed, one a line
    IDS_ATT_CEILING = 60161, // %1 path, %2 MiB
    IDS_ATT_BAD_EXPORT_NAME = 60162, // %1 name
    // Speech output.
    IDS_SPEECH_INIT_FAILED = 51549,
    IDS_SPEECH_INTERNAL_ERROR = 51550,
    // Print jobs.
    IDS_PRINT_JOB_SETTINGS = 5268,
    IDS_PRINT_JOB_PAGE = 51517,
    IDS_PRINT_JOB_SCALE_CHARACTERS = 61575,
    IDS_PRINT_JOB_SCALE_RANGE = 61576,
    IDS_PRINT_JOB_CONFIRM_PAGE = 61577, // %1 page number, %2 printer, %3 tray
    IDS_PRINT_JOB_VALIDITY_EXPIRED = 51496,
    IDS_PRINT_JOB_NOT_PERMITTED = 61590, // %1 print-job path, %2 package path
    IDS_PRINT_JOB_NOT_TAKEN = 61591, // %1 print-job path, %2 package path
    // Saving pages as images.
    IDS_IMAGE_FILTER = 51741,
    IDS_IMAGE_OVERWRITE = 61572, // %1 path
    // The system's reasons, in the program's words (SystemErrorText).
    IDS_SYSTEM_NO_SUCH_FILE = 60720,
    IDS_SYSTEM_ACCESS_DENIED = 60721,
    IDS_SYSTEM_IS_A_FOLDER = 60722,
    IDS_SYSTEM_NOT_A_FOLDER = 60723,
    IDS_SYSTEM_TOO_MANY_LINKS = 60724,
    IDS_SYSTEM_NAME_TOO_LONG = 60725,
    IDS_SYSTEM_TOO_MANY_OPEN_FILES = 60726,
    IDS_SYSTEM_OUT_OF_MEMORY = 60727,
    IDS_SYSTEM_INPUT_OUTPUT = 60728,
    IDS_SYSTEM_DISK_FULL = 60729,
    IDS_SYSTEM_READ_ONLY = 60730,
    IDS_SYSTEM_EXISTS = 60731,
    IDS_SYSTEM_IN_USE = 60732,
    IDS_SYSTEM_FILE_TOO_LARGE = 60733,
    IDS_SYSTEM_NOT_A_REGULAR_FILE = 60734,
    // The command line.
    IDS_UNKNOWN_OPTION = 60740, // %1 the option
    IDS_HANDOVER_NOT_TAKEN = 60749, // %1 the package path
};

// The text of an id in the user-interface language; empty for an unknown id.
QString LoadString(int id);
// The reason of a system error (an errno value) in the user-interface
// language, for the errors a person meets with files; empty for others.
// The system's own texts follow the process locale (English under the C
// locale), the program's follow its language.
QString SystemErrorText(int code);
// The English text of an id, untranslated; empty for an unknown id.
QString StringSource(int id);

// The most characters of one argument a formatted text carries. An
// argument is often a stranger's text (the name of a package member or of an
// element, a value, the reason a reader gives, which may quote them): a
// person reads a few lines of it, and a box laid out with millions of
// characters would hold the window for ever.
inline constexpr qsizetype kMostArgumentCharacters = 1000;
// The most lines of one argument: a box of a few hundred short lines is
// taller than the screen, its buttons out of reach.
inline constexpr qsizetype kMostArgumentLines = 20;
// The most characters of a whole text told in one place (a line of the log,
// the status bar, a spoken sentence), which quotes a few arguments.
inline constexpr qsizetype kMostToldCharacters = 4 * kMostArgumentCharacters;
// The text as a message carries it: a text longer than `most` characters or
// of more than kMostArgumentLines lines is cut to its first ones, followed
// by "...". The cut falls between two characters as a person sees them
// (never inside a surrogate pair, between a letter and its accents or
// between the halves of a flag), before the line break that ends the last
// line kept.
QString CutForMessage(const QString& text, qsizetype most = kMostArgumentCharacters);
// Replaces %1 .. %99 by the arguments in one pass (an argument that itself
// holds "%1" is not replaced again); a placeholder without argument stays.
// Each argument is put in as CutForMessage cuts it.
QString FormatText(const QString& text, const QStringList& arguments);
// LoadString and FormatText together.
QString FormatString(int id, const QStringList& arguments = {});

// Month names of the user-interface language; month 1 to 12, else empty.
QString MonthFullName(int month);
QString MonthShortName(int month);
