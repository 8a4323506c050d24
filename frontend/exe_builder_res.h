// Template and control ids of the EXE builder dialog (QOR2EXE). Shared by exe_builder.rc and
// the code; plain #defines so the resource compiler reads them too. Its "Compile" and "Batch"
// buttons have the ids every tool dialog gives them (qorvideo_res.h).
#ifndef FRONTEND_EXE_BUILDER_RES_H
#define FRONTEND_EXE_BUILDER_RES_H

#include "frontend/qorvideo_res.h"

#define QV_TEMPLATE_QOR2EXE_NAME QOR2EXE
#ifndef RC_INVOKED
#define QV_TEMPLATE_QOR2EXE QV_NAME_TEXT(QV_TEMPLATE_QOR2EXE_NAME)
#endif

#define IDC_EB_VEXA_PICTURE 100
#define IDC_EB_PLIMMER_PICTURE 101
#define IDC_EB_INPUTS 500
#define IDC_EB_BROWSE_INPUTS 501
#define IDC_EB_OUTPUT 502
#define IDC_EB_BROWSE_OUTPUT 503
#define IDC_EB_OVERWRITE 504
#define IDC_EB_SWITCHES 505
#define IDC_EB_LIST 506
#define IDC_EB_WINDOWS 507
#define IDC_EB_WINDOWS31 508
#define IDC_EB_DOS 509
#define IDC_EB_SCREEN_SAVER 510
#define IDC_EB_HELP 601
#define IDC_EB_FAQ 602
#define IDC_EB_OUTPUT_GROUP 1502

#endif
