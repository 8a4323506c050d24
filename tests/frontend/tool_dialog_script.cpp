/*
 * Runs a tool dialog without a window and checks its controls against short texts. A test stores a
 * script and passes ScriptedRunner to the code that opens the dialog. The runner gets the controls
 * from the dialog's Init, logs the title and hands both over to the script, whose presses go to
 * the dialog's Command and may change those controls. The script stays set until it is replaced,
 * so test fixtures clear it first.
 */
#include "tests/frontend/tool_dialog_script.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <utility>

#include "tests/frontend/fake_effects.h"

namespace {

std::function<s32(DialogScript&)> g_script;

// Reports a missing entry instead of giving a default, so that "off 516" fails when box 516 was
// never set.
template <typename V>
bool Lookup(const std::map<int, V>& m, int id, V* out) {
  const auto it = m.find(id);
  if (it == m.end()) return false;
  *out = it->second;
  return true;
}

void ExpectOne(const DialogControls& c, const std::string& e, const std::string& context) {
  const size_t blank = e.find(' ');
  ASSERT_NE(blank, std::string::npos) << e;
  const std::string kind = e.substr(0, blank), rest = e.substr(blank + 1);
  // Only the first '=' splits: "text 508=29.97" gives id 508 and value 29.97. Without one, as in
  // "on 516", the whole rest is the id.
  const size_t equals = rest.find('=');
  const int id = atoi(rest.substr(0, equals).c_str());
  const std::string value = equals == std::string::npos ? "" : rest.substr(equals + 1);
  const std::string where = context + ": " + e;
  bool b = false;
  s32 n = 0;
  std::string text;
  if (kind == "on" || kind == "off") {
    ASSERT_TRUE(Lookup(c.Checks, id, &b)) << where << " (no such box)";
    EXPECT_EQ(b, kind == "on") << where;
  } else if (kind == "enabled" || kind == "disabled") {
    ASSERT_TRUE(Lookup(c.Enabled, id, &b)) << where << " (enabling not set)";
    EXPECT_EQ(b, kind == "enabled") << where;
  } else if (kind == "text") {
    ASSERT_TRUE(Lookup(c.Texts, id, &text)) << where << " (no such field)";
    EXPECT_EQ(text, value) << where;
  } else if (kind == "sel") {
    ASSERT_TRUE(Lookup(c.Selections, id, &n)) << where << " (no such combo box)";
    EXPECT_EQ(n, atoi(value.c_str())) << where;
  } else if (kind == "menu") {
    ASSERT_TRUE(Lookup(c.Menus, id, &n)) << where << " (no such menu)";
    EXPECT_EQ(n, atoi(value.c_str())) << where;
  } else {
    ADD_FAILURE() << "unknown expectation " << e;
  }
}

}  // namespace

void SetDialogScript(std::function<s32(DialogScript&)> script) { g_script = std::move(script); }

s32 ScriptedRunner(const ToolDialogDesc& desc, ToolDialogContext* context) {
  context->Window = kScriptedWindow;
  // The window is set before this line because Init already receives the context.
  DialogScript d{&desc, context, desc.Init(context)};
  World().Log.push_back("dialog " + desc.Title(context));
  const s32 result = g_script ? g_script(d) : d.Press(2);
  context->Window = nullptr;
  return result;
}

void ExpectControls(const DialogControls& c, const std::vector<std::string>& expectations,
                    const std::string& context) {
  // A failed ASSERT leaves only ExpectOne, so the remaining expectations are still checked.
  for (const std::string& e : expectations) ExpectOne(c, e, context);
}

std::vector<std::string> MenuEntries(const ToolDialogDesc& desc, int button) {
  for (size_t i = 0; i < desc.MenuCount; ++i)
    if (desc.Menus[i].Button == button)
      return std::vector<std::string>(desc.Menus[i].Entries,
                                      desc.Menus[i].Entries + desc.Menus[i].Count);
  return {};
}

const std::vector<std::string> kPrintedScalingTypes = {"Highest quality (bi-cubic)",
                                                       "Medium quality (bi-linear)",
                                                       "Low quality (dupes or drops pixels)"};
