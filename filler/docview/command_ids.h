// The program's command ids: menus, accelerators, toolbar buttons and the
// controls on the bars all carry these numbers, and every command target
// (view, document, child frame, main frame, application) handles them by
// number. The numbers are the program's own and never change.
#pragma once

enum CommandId : int {
    // File.
    ID_FILE_NEW = 57600,
    ID_FILE_OPEN = 57601, // Ctrl+O: the application's open, filtered by the document template
    ID_FILE_CLOSE = 57602,
    ID_FILE_SAVE = 57603,
    ID_FILE_SAVE_AS = 57604,
    ID_FILE_PRINT_SETUP = 57606,
    ID_FILE_PRINT = 57607,
    ID_FILE_MRU_FILE1 = 57616, // the recent files are 57616 to 57619
    ID_FILE_MRU_FILE4 = 57619,
    ID_OPEN_PACKAGE = 32810, // the main frame's own open command
    ID_FILE_CLOSE_ALL = 32848,
    ID_SAVE_AND_UPLOAD = 32791,
    ID_SAVE_AS_IMAGE = 32837,
    ID_SEND_MAIL = 32856,
    ID_APP_EXIT = 57665,
    ID_APP_ABOUT = 57664,

    // Edit.
    ID_EDIT_UNDO = 57643,
    ID_EDIT_CUT = 57635,
    ID_EDIT_COPY = 57634,
    ID_EDIT_PASTE = 57637,
    ID_EDIT_DELETE = 32818,
    ID_EDIT_SELECT_ALL = 32809,

    // View: bars.
    ID_VIEW_FILE_BAR = 59392,
    ID_VIEW_STATUS_BAR = 59393,
    ID_VIEW_FORM_BAR = 32817,
    ID_VIEW_RECORD_BAR = 32823,
    ID_VIEW_ZOOM_BAR = 32824,
    ID_VIEW_ACTIONS_BAR = 32825,
    ID_VIEW_TOOLS_BAR = 32826,
    ID_VIEW_HIGHLIGHT_BAR = 32881,
    // View: highlight options (also the check boxes of the highlight bar).
    ID_HIGHLIGHT_MANDATORY = 32883,
    ID_SHOW_BORDER_HOVER = 32884,
    ID_HIGHLIGHT_FIELDS = 32882,
    ID_SHOW_ERRORS_IN_WINDOW = 32885,
    // View: zoom.
    ID_ZOOM_100 = 32898,
    ID_ZOOM_IN = 32803,
    ID_ZOOM_OUT = 32804,
    ID_ZOOM_PAGE_WIDTH = 32904,
    ID_ZOOM_PAGE_HEIGHT = 32905,

    // Form.
    ID_FIRST_PAGE = 32771,
    ID_PREVIOUS_PAGE = 32783,
    ID_NEXT_PAGE = 32773,
    ID_LAST_PAGE = 32774,
    ID_PAGE_SELECTOR = 32816, // the Form bar's place of the page combo
    ID_SHOW_ATTACHMENTS = 5159,
    ID_ATTACHMENT_COUNT = 32850, // the Actions bar's place of the attachment count
    ID_UPLOAD_PACKAGE = 32784,
    ID_FORM_LANGUAGE_ENGLISH = 32839,
    ID_FORM_LANGUAGE_GERMAN = 32840,
    ID_FORM_LANGUAGE_FRENCH = 32841,
    ID_FORM_LANGUAGE_DUTCH = 32852,
    ID_FORM_PROPERTIES = 32789,

    // Record.
    ID_RECORD_NEW = 32790,
    ID_RECORD_SAVE = 32786,
    ID_RECORD_DELETE = 32787,
    ID_RECORD_DISCARD_CHANGES = 32788,
    ID_RECORD_COPY = 32793,
    ID_RECORD_CLEAR = 32827,
    ID_RECORD_FIRST = 32775,
    ID_RECORD_PREVIOUS = 32776,
    ID_RECORD_NEXT = 32777,
    ID_RECORD_LAST = 32778,
    ID_INSTANCE_NUMBER = 32900, // the Record bar's place of the instance number
    ID_TOGGLE_SEARCH = 32828,
    ID_SEARCH_NEXT = 32909, // F3: the search window's text again, on from the record shown
    ID_IMPORT_DATA = 32832,
    ID_EXPORT_DATA = 32834,
    ID_SAVE_DATA_FILE = 32833,
    ID_SEND_DATA = 32859,
    ID_SEND_ATTACHMENTS = 32857,
    ID_SEND_IMAGES = 32858,

    // Security.
    ID_ENCODE_PACKAGE = 32873,
    ID_REMOVE_PASSWORD = 32908,

    // Tools.
    ID_SETTINGS = 32792,
    ID_LANGUAGE_ENGLISH = 32867,
    ID_LANGUAGE_GERMAN = 32868,
    ID_LANGUAGE_FRENCH = 32869,
    ID_LANGUAGE_DUTCH = 32870,

    // Window.
    ID_WINDOW_CASCADE = 57650,
    ID_WINDOW_TILE = 57651,
    ID_NEXT_PANE = 57680,
    ID_PREV_PANE = 57681,

    // Help.
    ID_HELP_FINDER = 57667,
    ID_CONTEXT_HELP = 57669,
    ID_HELP = 57670,
    ID_DEFAULT_HELP = 57671,
    ID_WEB_SITE = 32899,
    ID_SEARCH_UPDATES = 32888,

    // Keys of the form view.
    ID_KEY_ESCAPE = 32768,
    ID_KEY_LEFT = 32769,
    ID_KEY_RIGHT = 32770,
    ID_KEY_UP = 32799,
    ID_KEY_DOWN = 32800,
    ID_KEY_PAGE_UP = 32801,
    ID_KEY_PAGE_DOWN = 32802,
    ID_KEY_END = 30722,
    ID_KEY_HOME = 30723,

    // Status-bar panes, updated like commands (text and enabled state).
    ID_INDICATOR_INSTANCE = 51655, // "Instance %1 of %2"
    ID_INDICATOR_PAGE = 51669, // "Page %1 of %2"
};

// The controls on the bars that report notifications (ControlNotification).
enum ControlId : int {
    IDC_ZOOM_COMBO = 101,
    IDC_PAGE_COMBO = 102,
    IDC_ATTACHMENT_COUNT = 103,
    IDC_INSTANCE_NUMBER = 529,
    IDC_INSTANCE_COUNT = 530,
};

// What a control reports.
enum ControlNotification : int {
    CBN_SELCHANGE = 1, // a combo's selection changed
    CBN_KILLFOCUS = 4, // a combo's editing ended (focus lost, Tab or Enter)
    EN_KILLFOCUS = 0x200, // an edit box's editing ended (focus lost, Tab or Enter)
    EN_CHANGE = 0x300, // an edit box's text changed
};
