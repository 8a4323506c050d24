// Template and control ids of the list file editor (LISTFILE). Shared by list_edit.rc and the
// code; plain #defines so the resource compiler reads them too.
#ifndef FRONTEND_LIST_EDIT_RES_H
#define FRONTEND_LIST_EDIT_RES_H

#include "frontend/qorvideo_res.h"

#define QV_TEMPLATE_LISTFILE_NAME LISTFILE
#ifndef RC_INVOKED
#define QV_TEMPLATE_LISTFILE QV_NAME_TEXT(QV_TEMPLATE_LISTFILE_NAME)
#endif

#define IDC_LE_CLOSE 1
#define IDC_LE_LINES 300
#define IDC_LE_START 500
#define IDC_LE_END 501
#define IDC_LE_LOOP 502
#define IDC_LE_SAVE_AS 600
#define IDC_LE_HELP 601
#define IDC_LE_ADD 602
#define IDC_LE_REMOVE 603
#define IDC_LE_DUPLICATE 604
#define IDC_LE_MOVE_UP 605
#define IDC_LE_MOVE_DOWN 606

#endif
