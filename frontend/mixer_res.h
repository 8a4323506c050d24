// Control ids of the audio mixer dialogs (VEXAMIX and PLIMMIX), which share their controls:
// the Plimmer one adds the choice of the Vexa audio coding and a note under the sound field.
// Plain #defines so the resource compiler reads them too.
#ifndef FRONTEND_MIXER_RES_H
#define FRONTEND_MIXER_RES_H

#define IDC_MIX_SOUND 500
#define IDC_MIX_BROWSE_SOUND 501
#define IDC_MIX_OUTPUT 502
#define IDC_MIX_BROWSE_OUTPUT 503
#define IDC_MIX_OVERWRITE 504
#define IDC_MIX_LEVEL 505
#define IDC_MIX_TRACK 506
#define IDC_MIX_START_FRAME 507
#define IDC_MIX_FRAME_RATE 508
#define IDC_MIX_LOOP 509
#define IDC_MIX_IN_TRACK 510
#define IDC_MIX_IN_START 511
#define IDC_MIX_IN_END 512
#define IDC_MIX_IN_SKIP 513
#define IDC_MIX_OUT_RATE 514
#define IDC_MIX_TO_8_MONO 516
#define IDC_MIX_TO_8_STEREO 517
#define IDC_MIX_TO_16_MONO 518
#define IDC_MIX_TO_16_STEREO 519
#define IDC_MIX_IN_RATE 520
#define IDC_MIX_AS_8_MONO 522
#define IDC_MIX_AS_8_STEREO 523
#define IDC_MIX_AS_16_MONO 524
#define IDC_MIX_AS_16_STEREO 525
#define IDC_MIX_AS_NON_SOUND 526
#define IDC_MIX_HELP 601
#define IDC_MIX_FAQ 602
#define IDC_MIX_VEXA_AUDIO 576
#define IDC_MIX_SOUND_NOTE 527

#endif
