/*
 * Moves the front end's settings between the FrontEnd structure and the profile, using the effects
 * in fe.Fx, which must be set beforehand. Two key tables drive both reading and writing, so an
 * entry added to one of them is handled in both directions. New switch strings pass a length check
 * before they are accepted, because a longer one would not be read back whole. The stored
 * placement is turned into a window rectangle separately, once it is known whether the window can
 * be sized.
 */
#include "frontend/settings.h"

#include <stdlib.h>

#include "common/profile_keys.h"

namespace {

// One more than kSwitchStringChars, which leaves room for a closing null.
const size_t kProfileTextBuffer = 256;
const char kTooLongMessage[] =
    "These settings are too long to keep: a tool's switches can hold at most 255 characters.";

struct PlacementKey {
  const char* Key;
  const char* Default;
  s32 FrontEnd::*Field;
};
const PlacementKey kPlacementKeys[] = {
    {PROFILE_KEY_X, "100", &FrontEnd::X},
    {PROFILE_KEY_Y, "100", &FrontEnd::Y},
    {PROFILE_KEY_W, "0", &FrontEnd::W},
    {PROFILE_KEY_H, "0", &FrontEnd::H},
};

// The profile's integer reading: an optional sign and the digits; the default without any.
s32 ParseInteger(const std::string& text, s32 fallback) {
  const char* p = text.c_str();
  while (*p == ' ' || *p == '\t') ++p;
  char* end = nullptr;
  const long long v = strtoll(p, &end, 10);
  // Read in 64 bits so that values outside 32 bits can be told apart: 3000000000 gives the
  // fallback, as does a text without digits, while 12abc gives 12.
  if (end == p || v < -0x7FFFFFFFll - 1 || v > 0x7FFFFFFFll) return fallback;
  return s32(v);
}

bool FitsProfile(FrontEnd& fe, const std::string& switches) {
  if (switches.size() <= kSwitchStringChars) return true;
  FrontEndTell(fe, kTooLongMessage);
  return false;
}

}  // namespace

// The entries are indexed by slot, so their order must match that of SwitchSlot.
const SwitchKey kSwitchKeys[kSwitchSlotCount] = {
    {PROFILE_KEY_VEXA_COMP, ""},     {PROFILE_KEY_VEXA_MIX, ""},  {PROFILE_KEY_PLIM_COMP, "/l104"},
    {PROFILE_KEY_PLIM_MIX, "/l104"}, {PROFILE_KEY_VEXA_PLAY, ""}, {PROFILE_KEY_PLIM_PLAY, ""},
    {PROFILE_KEY_VEXA_CONV, "/z"},
};

void FrontEndReadSettings(FrontEnd& fe) {
  const FrontEndEffects& fx = *fe.Fx;
  for (u32 i = 0; i < kSwitchSlotCount; ++i)
    fe.Switches[i] = fx.ProfileRead(kSwitchKeys[i].Key, kSwitchKeys[i].Default, kProfileTextBuffer);
  fe.Path = fx.ProfileRead(PROFILE_KEY_PATH, "", kProfileTextBuffer);
  // A value that cannot be read falls back to the number in the key's own default text, such as
  // 100 for X.
  for (const PlacementKey& k : kPlacementKeys)
    fe.*k.Field = ParseInteger(fx.ProfileRead(k.Key, k.Default, kProfileTextBuffer),
                               ParseInteger(k.Default, 0));
}

void FrontEndWriteSettings(FrontEnd& fe) {
  const FrontEndEffects& fx = *fe.Fx;
  fx.ProfileWrite(PROFILE_KEY_PATH, fe.Path);
  for (u32 i = 0; i < kSwitchSlotCount; ++i) fx.ProfileWrite(kSwitchKeys[i].Key, fe.Switches[i]);
  for (const PlacementKey& k : kPlacementKeys) fx.ProfileWrite(k.Key, std::to_string(fe.*k.Field));
}

bool FrontEndKeepSwitchString(FrontEnd& fe, SwitchSlot slot, const std::string& switches) {
  // A slot out of range is refused silently, a string that is too long with a box; either way the
  // old string stays.
  if (slot >= kSwitchSlotCount || !FitsProfile(fe, switches)) return false;
  fe.Switches[slot] = switches;
  return true;
}

bool FrontEndWriteQuickPlay(FrontEnd& fe, bool vexa, const std::string& switches) {
  if (!FitsProfile(fe, switches)) return false;
  // Goes straight to the profile and is not held in the FrontEnd structure, so
  // FrontEndWriteSettings does not write it again.
  fe.Fx->ProfileWrite(vexa ? PROFILE_KEY_VEXA_QUICK_PLAY : PROFILE_KEY_PLIM_QUICK_PLAY, switches);
  return true;
}

WindowBounds FrontEndPlacedRect(const WindowBounds& normal, const FrontEnd& fe) {
  // In 64 bits: the profile may hold any number.
  auto edge = [](s32 from, s64 extent) {
    // With X at 2147483000 and a width of 800 the sum 2147483800 is cut to 2147483647 instead of
    // wrapping to a negative edge.
    const s64 v = s64(from) + extent;
    return s32(v > 0x7FFFFFFF ? 0x7FFFFFFF : v < -0x7FFFFFFF ? -0x7FFFFFFF : v);
  };
  // Zero, the default of W and H, means that no size was kept. A window from 10 to 650 then keeps
  // its width of 640 and, with X at 100, goes from 100 to 740.
  const bool keptSize = fe.Sizable && fe.W != 0 && fe.H != 0;
  const s64 width = keptSize ? fe.W : s64(normal.Right) - normal.Left;
  const s64 height = keptSize ? fe.H : s64(normal.Bottom) - normal.Top;
  return {fe.X, fe.Y, edge(fe.X, width), edge(fe.Y, height)};
}
