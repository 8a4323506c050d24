// Resource and control ids of the front end: one definition each, shared by qorvideo.rc and
// the code. Plain #defines so the resource compiler reads them too.
#ifndef FRONTEND_QORVIDEO_RES_H
#define FRONTEND_QORVIDEO_RES_H

// Named resources: the main window's child template and the two format icons. The script
// takes the bare names; the code takes them as text.
#define QV_TEMPLATE_MAIN_NAME QORVID
#define QV_ICON_VEXA_NAME QORVID
#define QV_ICON_PLIMMER_NAME PLMVID
#ifndef RC_INVOKED
#define QV_NAME_TEXT(name) QV_NAME_TEXT_(name)
#define QV_NAME_TEXT_(name) #name
#define QV_TEMPLATE_MAIN QV_NAME_TEXT(QV_TEMPLATE_MAIN_NAME)
#define QV_ICON_VEXA QV_NAME_TEXT(QV_ICON_VEXA_NAME)
#define QV_ICON_PLIMMER QV_NAME_TEXT(QV_ICON_PLIMMER_NAME)
#endif

// The main window's button group (its template QORVID).
#define IDC_MAIN_GROUP 200
#define IDC_MAIN_VEXA_LABEL 201
#define IDC_MAIN_PLIM_LABEL 202
#define IDC_MAIN_ABOUT_COMMAND 100
#define IDC_MAIN_ABOUT 101
#define IDC_MAIN_VEXA 149
#define IDC_MAIN_PLIM 150
#define IDC_MAIN_HELP 151
#define IDC_MAIN_FAQ 152
#define IDC_MAIN_BATCH 153
#define IDC_MAIN_FILE_INFO 154
#define IDC_MAIN_CONVERT 155
#define IDC_MAIN_LIST_FILES 156
#define IDC_MAIN_MIX 157
#define IDC_MAIN_SYSTEM_INFO 158
#define IDC_MAIN_ADVANCED_PLAY 159
#define IDC_MAIN_ANALYZE 160
#define IDC_MAIN_NEW_VERSION 161

// Ids every tool dialog gives the controls of the same role. The buttons 601 to 604 (help,
// FAQ, EXE and quick play) take their ids by dialog.
#define IDC_TOOL_RUN 1
#define IDC_TOOL_CANCEL 2
#define IDC_TOOL_DEFAULTS 600
#define IDC_TOOL_BATCH 620

#endif
