// Templates and control ids of the Plimmer tool dialogs: the compressor (PLMCOMP), the audio
// mixer (PLIMMIX) and the player options (PLMPLAY). Shared by plim_dialogs.rc and the code.
// The label in front of a field has the field's id plus 1000 (the group box 1500 is the label
// of the output field 500). Buttons of a shared role take the ids of qorvideo_res.h.
#ifndef FRONTEND_PLIM_DIALOGS_RES_H
#define FRONTEND_PLIM_DIALOGS_RES_H

#include "frontend/mixer_res.h"

#define PLIM_TEMPLATE_COMP_NAME PLMCOMP
#define PLIM_TEMPLATE_MIX_NAME PLIMMIX
#define PLIM_TEMPLATE_PLAY_NAME PLMPLAY

#define PLIM_LABEL(id) ((id) + 1000)

// The compressor.
#define IDC_PC_OUTPUT 500
#define IDC_PC_BROWSE 501
#define IDC_PC_OVERWRITE 502
#define IDC_PC_RATE_BOX 503
#define IDC_PC_PERCENT_BOX 504
#define IDC_PC_LOSSLESS 505
#define IDC_PC_RATE 506
#define IDC_PC_PERCENT 507
#define IDC_PC_PREVIEW 508
#define IDC_PC_FORCE 509
#define IDC_PC_KEY_EVERY 510
#define IDC_PC_AUDIO_LEVEL 511
#define IDC_PC_INTERLACED 513
#define IDC_PC_DOUBLED 514
#define IDC_PC_START 515
#define IDC_PC_END 516
#define IDC_PC_CROP_LEFT 517
#define IDC_PC_CROP_TOP 518
#define IDC_PC_CROP_WIDTH 519
#define IDC_PC_CROP_HEIGHT 520
#define IDC_PC_HINT 521
#define IDC_PC_ADJUST 522
#define IDC_PC_MULTIPLE_BOX 523
#define IDC_PC_SPECIFIC_BOX 524
#define IDC_PC_MULTIPLE 525
#define IDC_PC_SPECIFIC 526
#define IDC_PC_PAL_USE 528
#define IDC_PC_PAL_BEGIN 530
#define IDC_PC_PAL_ROTATE 532
#define IDC_PC_PAL_EVERY 534
#define IDC_PC_SYS_NEW 536
#define IDC_PC_SYS_ALWAYS 537
#define IDC_PC_SYS_NEVER 538
#define IDC_PC_HALF_HIGH 540
#define IDC_PC_HALF_ALWAYS 541
#define IDC_PC_HALF_NEVER 542
#define IDC_PC_PAL_EXISTING 544
#define IDC_PC_PAL_CREATE 545
#define IDC_PC_PAL_CHANGES 546
#define IDC_PC_AUDIO_RATE 559
#define IDC_PC_8_MONO 561
#define IDC_PC_8_STEREO 562
#define IDC_PC_16_MONO 563
#define IDC_PC_16_STEREO 564
#define IDC_PC_KEY_CHANGED 570
#define IDC_PC_SCALING_TYPE 575
#define IDC_PC_VEXA_AUDIO 576
#define IDC_PC_SCALE_WIDTH 578
#define IDC_PC_SCALE_HEIGHT 580
#define IDC_PC_PAL_INPUT 583
#define IDC_PC_PAL_FILE_BOX 584
#define IDC_PC_PAL_FILE 585
#define IDC_PC_PAL_BROWSE 586
#define IDC_PC_AUDIO 587
#define IDC_PC_CONTRAST 589
#define IDC_PC_AUDIO_LEVEL_LABEL 590
#define IDC_PC_AUDIO_RATE_LABEL 591
#define IDC_PC_SMOOTH 593
#define IDC_PC_GAMMA 594
#define IDC_PC_BLACK_CLAMP 595
#define IDC_PC_BRIGHTNESS 596
#define IDC_PC_EVEN 597
#define IDC_PC_ODD 598
#define IDC_PC_BLENDED 599
#define IDC_PC_DENOISE 699
#define IDC_PC_HELP 601
#define IDC_PC_FAQ 602

// The mixer's ids are in mixer_res.h.

// The player options.
#define IDC_PP_LOOP_BOX 500
#define IDC_PP_LOOP 501
#define IDC_PP_RATE_BOX 502
#define IDC_PP_RATE 503
#define IDC_PP_SUMMARY 504
#define IDC_PP_FRAME_NUMBERS 505
#define IDC_PP_NO_SKIP 506
#define IDC_PP_NO_PAUSE 507
#define IDC_PP_RESOLUTION 509
#define IDC_PP_NO_ACCELERATION 510
#define IDC_PP_BLITTING 511
#define IDC_PP_TRACKS 512
#define IDC_PP_DIRECTSOUND 513
#define IDC_PP_PRELOAD 514
#define IDC_PP_READ_AHEAD 516
#define IDC_PP_FILL 517
#define IDC_PP_READ_SPEED 518
#define IDC_PP_LEFT 519
#define IDC_PP_TOP 520
#define IDC_PP_WIDTH 521
#define IDC_PP_HEIGHT 522
#define IDC_PP_HIDE_CURSOR 523
#define IDC_PP_STYLE_NORMAL 526
#define IDC_PP_STYLE_THICK 527
#define IDC_PP_STYLE_NONE 528
#define IDC_PP_NO_PAUSE_KEY 529
#define IDC_PP_NO_SKIP_KEY 530
#define IDC_PP_NO_CANCEL_KEY 531
#define IDC_PP_PALETTE 532
#define IDC_PP_ZOOM 533
#define IDC_PP_STYLE_THIN 534
#define IDC_PP_SOUND_ONLY 535
#define IDC_PP_HEIGHT_SCALE 537
#define IDC_PP_ON_TOP 576
#define IDC_PP_MAKE_EXE 601
#define IDC_PP_HELP 602
#define IDC_PP_FAQ 603
#define IDC_PP_SET_QUICK 604

#endif
