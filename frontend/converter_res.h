// The template and control ids of the converter dialog (VEXACONV), shared by
// converter_dialog.rc and the code. The ids group by what enables them: 505 to 524 and 575 to
// 599 are the video settings, 525 to 550 the palette settings, 552 to 574 the audio settings;
// a field's label has the id just below the field's, inside the same group.
#ifndef FRONTEND_CONVERTER_RES_H
#define FRONTEND_CONVERTER_RES_H

#define CONV_TEMPLATE_NAME VEXACONV

#define CONV_LABEL(id) ((id)-1)

#define IDC_CV_OUTPUT_GROUP 1500
#define IDC_CV_OUTPUT 500
#define IDC_CV_BROWSE 501
#define IDC_CV_OUTPUT_TYPE 502
#define IDC_CV_OVERWRITE 503
#define IDC_CV_VIDEO 504
#define IDC_CV_VIDEO_FRAME 505
#define IDC_CV_FORCE 507
#define IDC_CV_ADJUST 509
#define IDC_CV_RANGE_LABEL 510
#define IDC_CV_START 512
#define IDC_CV_END 514
#define IDC_CV_CROP_LABEL 515
#define IDC_CV_CROP_LEFT 517
#define IDC_CV_CROP_TOP 519
#define IDC_CV_CROP_WIDTH 521
#define IDC_CV_CROP_HEIGHT 523
#define IDC_CV_PALETTE 524
#define IDC_CV_PALETTE_FRAME 525
#define IDC_CV_PAL_INPUT 526
#define IDC_CV_PAL_FILE_BOX 527
#define IDC_CV_PAL_FILE 528
#define IDC_CV_PAL_BROWSE 529
#define IDC_CV_PAL_EVERY 531
#define IDC_CV_PAL_ENTRIES_LABEL 532
#define IDC_CV_PAL_USE 534
#define IDC_CV_PAL_BEGIN 536
#define IDC_CV_PAL_ROTATE 538
#define IDC_CV_SYS_LABEL 539
#define IDC_CV_SYS_NEW 540
#define IDC_CV_SYS_ALWAYS 541
#define IDC_CV_SYS_NEVER 542
#define IDC_CV_HALF_LABEL 543
#define IDC_CV_HALF_HIGH 544
#define IDC_CV_HALF_ALWAYS 545
#define IDC_CV_HALF_NEVER 546
#define IDC_CV_PAL_KIND_LABEL 547
#define IDC_CV_PAL_EXISTING 548
#define IDC_CV_PAL_CREATE 549
#define IDC_CV_PAL_CHANGES 550
#define IDC_CV_AUDIO 551
#define IDC_CV_AUDIO_FRAME 552
#define IDC_CV_TRACK 554
#define IDC_CV_INPUT_START 556
#define IDC_CV_INPUT_END 558
#define IDC_CV_SKIP 560
#define IDC_CV_OUT_LABEL 561
#define IDC_CV_RATE 563
#define IDC_CV_TO_8_MONO 564
#define IDC_CV_TO_8_STEREO 565
#define IDC_CV_TO_16_MONO 566
#define IDC_CV_TO_16_STEREO 567
#define IDC_CV_IN_LABEL 568
#define IDC_CV_INPUT_RATE 570
#define IDC_CV_AS_8_MONO 571
#define IDC_CV_AS_8_STEREO 572
#define IDC_CV_AS_16_MONO 573
#define IDC_CV_AS_16_STEREO 574
#define IDC_CV_SCALING_TYPE 575
#define IDC_CV_SCALE_WIDTH 577
#define IDC_CV_SCALE_HEIGHT 579
#define IDC_CV_SCALE_LABEL 580
#define IDC_CV_CONTRAST 583
#define IDC_CV_SMOOTH 585
#define IDC_CV_BLACK_CLAMP 587
#define IDC_CV_DEINTERLACE_LABEL 588
#define IDC_CV_EVEN 589
#define IDC_CV_ODD 590
#define IDC_CV_BLENDED 591
#define IDC_CV_BRIGHTNESS 593
#define IDC_CV_GAMMA 595
#define IDC_CV_FILTER_FRAME 596
#define IDC_CV_DENOISE 599
#define IDC_CV_HELP 601
#define IDC_CV_FAQ 602

// The first and last ids of each group the enable logic switches.
#define IDC_CV_VIDEO_FIRST 505
#define IDC_CV_VIDEO_LAST 524
#define IDC_CV_PALETTE_FIRST 525
#define IDC_CV_PALETTE_LAST 550
#define IDC_CV_AUDIO_FIRST 552
#define IDC_CV_AUDIO_LAST 574
#define IDC_CV_VIDEO_MORE_FIRST 575
#define IDC_CV_VIDEO_MORE_LAST 599

#endif
