// The texts the tool dialogs' templates and combo boxes must show, as a table of rows: which
// template, which control, where on it the text stands, and the text itself. The window tests
// hold the built resources and the filled combo boxes against it.
#ifndef TESTS_FRONTEND_DIALOG_TEXTS_H
#define TESTS_FRONTEND_DIALOG_TEXTS_H

#include <stddef.h>

enum TextPlace {
  kTextCaption,      // the template's caption (Id 0)
  kTextOwn,          // the control's own text: a button, a check box, a group box
  kTextLabelBefore,  // the label just before the control in the template (fields, combo boxes)
  kTextEntry,        // entry `Entry` of a combo box, as the dialog fills it
};

struct DialogText {
  const char* Template;
  int Id;
  TextPlace Place;
  int Entry;
  const char* Text;
};

extern const DialogText kDialogTexts[];
extern const size_t kDialogTextCount;

#endif
