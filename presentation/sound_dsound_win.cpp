// The system's DirectSound for the DirectSound back end: DSOUND.DLL loaded at run time.
#include <windows.h>
#include <mmsystem.h>
#include <dsound.h>

#include "presentation/sound_dsound_win.h"

#include "presentation/sound_dsound.h"
#include "presentation/sound_dsound_device.h"

namespace {

// Fills a DSoundDeviceOps table with thin calls into DirectSound, so the back end never touches a
// COM type: objects and buffers travel as void pointers, cast back here. Load must succeed before
// Create, since it fetches the create function that Create calls. The object from Create then
// makes the primary and secondary buffers the remaining calls work on. The module, create function
// and focus window are kept for the whole process and shared by its tracks.
typedef HRESULT(WINAPI* DirectSoundCreateFunc)(LPCGUID device, LPDIRECTSOUND* object,
                                               LPUNKNOWN outer);

HMODULE g_module = nullptr;
DirectSoundCreateFunc g_create = nullptr;
HWND g_window = nullptr;

IDirectSound* AsObject(void* object) { return static_cast<IDirectSound*>(object); }
IDirectSoundBuffer* AsBuffer(void* buffer) { return static_cast<IDirectSoundBuffer*>(buffer); }

struct WindowSearch {
  HINSTANCE module;
  DWORD process;
  HWND ours;        // last in Z order of this program module
  HWND anyOfOurs;   // first of the process
};

// Returning TRUE keeps the enumeration going, so a later match overwrites "ours" while "anyOfOurs"
// keeps the first window of the process.
BOOL CALLBACK ConsiderWindow(HWND window, LPARAM context) {
  WindowSearch* search = reinterpret_cast<WindowSearch*>(context);
  DWORD process = 0;
  GetWindowThreadProcessId(window, &process);
  if (process != search->process) return TRUE;
  if (!search->anyOfOurs) search->anyOfOurs = window;
  const bool child = (GetWindowLongPtrA(window, GWL_STYLE) & WS_CHILD) != 0;
  if (!child && reinterpret_cast<HINSTANCE>(GetWindowLongPtrA(window, GWLP_HINSTANCE)) ==
                    search->module)
    search->ours = window;
  return TRUE;
}

// The window DirectSound's focus follows: found once per process.
HWND FindProgramWindow() {
  // Only a window that was found is remembered; after a null result the next call searches again.
  if (g_window) return g_window;
  WindowSearch search = {GetModuleHandleA(nullptr), GetCurrentProcessId(), nullptr, nullptr};
  EnumWindows(ConsiderWindow, reinterpret_cast<LPARAM>(&search));
  HWND found = search.ours ? search.ours : search.anyOfOurs;
  if (!found) found = GetActiveWindow();
  g_window = found;
  return found;
}

// PCM needs the derived fields to agree: 44100 Hz, 16 bits and 2 channels give a block of 4 bytes
// and 176400 bytes per second.
void PcmFormat(WAVEFORMATEX* format, u32 rate, u32 bits, u32 channels) {
  ZeroMemory(format, sizeof(*format));
  format->wFormatTag = WAVE_FORMAT_PCM;
  format->nChannels = WORD(channels);
  format->nSamplesPerSec = rate;
  format->wBitsPerSample = WORD(bits);
  format->nBlockAlign = WORD((bits / 8) * channels);
  format->nAvgBytesPerSec = format->nBlockAlign * rate;
}

s32 Load() {
  if (g_create) return 1;
  // The error mode belongs to the whole process, so it is put back straight after the load,
  // whether or not that worked.
  UINT oldMode = SetErrorMode(SEM_NOOPENFILEERRORBOX);
  g_module = LoadLibraryA("DSOUND.DLL");
  SetErrorMode(oldMode);
  if (!g_module) return 0;
  g_create = reinterpret_cast<DirectSoundCreateFunc>(
      reinterpret_cast<void*>(GetProcAddress(g_module, "DirectSoundCreate")));
  // A set g_create is what marks the library as loaded, so without the function the module is let
  // go and a later call starts over.
  if (!g_create) {
    FreeLibrary(g_module);
    g_module = nullptr;
    return 0;
  }
  return 1;
}

s32 Create(void** object) {
  LPDIRECTSOUND ds = nullptr;
  if (!g_create || FAILED(g_create(nullptr, &ds, nullptr)) || !ds) return 0;
  *object = ds;
  return 1;
}

// Priority level is what lets SetFormat change the primary buffer's format.
s32 SetPriorityLevel(void* object) {
  return SUCCEEDED(AsObject(object)->SetCooperativeLevel(FindProgramWindow(), DSSCL_PRIORITY));
}

void GetCaps(void* object) {
  DSCAPS caps = {};
  caps.dwSize = sizeof(caps);
  AsObject(object)->GetCaps(&caps);
}

void ReleaseObject(void* object) { AsObject(object)->Release(); }

void* CreatePrimary(void* object) {
  // A primary buffer must be described with no size and no format; its format is set afterwards
  // through SetFormat.
  DSBUFFERDESC desc = {};
  desc.dwSize = sizeof(desc);
  desc.dwFlags = DSBCAPS_PRIMARYBUFFER;
  LPDIRECTSOUNDBUFFER buffer = nullptr;
  if (FAILED(AsObject(object)->CreateSoundBuffer(&desc, &buffer, nullptr))) return nullptr;
  return buffer;
}

s32 SetFormat(void* buffer, u32 rate, u32 bits, u32 channels) {
  WAVEFORMATEX format;
  PcmFormat(&format, rate, bits, channels);
  return SUCCEEDED(AsBuffer(buffer)->SetFormat(&format));
}

void* CreateSecondary(void* object, u32 bytes, u32 rate, u32 bits, u32 channels) {
  WAVEFORMATEX format;
  PcmFormat(&format, rate, bits, channels);
  DSBUFFERDESC desc = {};
  desc.dwSize = sizeof(desc);
  // Global focus keeps the sound audible when another program's window is in front. SetVolume,
  // SetPan and SetFrequency work only on a buffer created with the matching control flag.
  desc.dwFlags = DSBCAPS_GETCURRENTPOSITION2 | DSBCAPS_GLOBALFOCUS | DSBCAPS_CTRLVOLUME |
                 DSBCAPS_CTRLPAN | DSBCAPS_CTRLFREQUENCY;
  desc.dwBufferBytes = bytes;
  desc.lpwfxFormat = &format;
  LPDIRECTSOUNDBUFFER buffer = nullptr;
  if (FAILED(AsObject(object)->CreateSoundBuffer(&desc, &buffer, nullptr))) return nullptr;
  return buffer;
}

void ReleaseBuffer(void* buffer) { AsBuffer(buffer)->Release(); }

// A range that passes the buffer's end comes back in two parts: 400 bytes at offset 800 of a
// 1000-byte buffer give 200 and 200. Without a wrap the second part is null with length 0. The
// outputs are written only on success.
s32 Lock(void* buffer, u32 offset, u32 bytes, void** p1, u32* l1, void** p2, u32* l2) {
  DWORD len1 = 0, len2 = 0;
  void *a1 = nullptr, *a2 = nullptr;
  HRESULT r = AsBuffer(buffer)->Lock(offset, bytes, &a1, &len1, &a2, &len2, 0);
  if (r == HRESULT(DSERR_BUFFERLOST)) return kDSoundLost;
  if (FAILED(r)) return r < 0 ? s32(r) : -1;
  *p1 = a1;
  *l1 = len1;
  *p2 = a2;
  *l2 = len2;
  return kDSoundOk;
}

// Takes the same two pointers Lock gave, with the bytes really written to each part.
void Unlock(void* buffer, void* p1, u32 l1, void* p2, u32 l2) {
  AsBuffer(buffer)->Unlock(p1, l1, p2, l2);
}

// A lost buffer has its own result code, so the caller can tell it from other failures and call
// Restore.
s32 Play(void* buffer) {
  HRESULT r = AsBuffer(buffer)->Play(0, 0, DSBPLAY_LOOPING);
  if (r == HRESULT(DSERR_BUFFERLOST)) return kDSoundLost;
  return SUCCEEDED(r) ? kDSoundOk : -1;
}

s32 Stop(void* buffer) { return SUCCEEDED(AsBuffer(buffer)->Stop()); }

// A failed status query counts as not playing.
s32 IsPlaying(void* buffer) {
  DWORD status = 0;
  if (FAILED(AsBuffer(buffer)->GetStatus(&status))) return 0;
  return (status & DSBSTATUS_PLAYING) != 0;
}

// Both cursors are byte offsets into the buffer and stay unwritten on failure.
s32 GetPosition(void* buffer, u32* play, u32* write) {
  DWORD p = 0, w = 0;
  if (FAILED(AsBuffer(buffer)->GetCurrentPosition(&p, &w))) return 0;
  *play = p;
  *write = w;
  return 1;
}

void SetPosition(void* buffer, u32 offset) { AsBuffer(buffer)->SetCurrentPosition(offset); }
void SetFrequency(void* buffer, u32 rate) { AsBuffer(buffer)->SetFrequency(rate); }
void SetPan(void* buffer, s32 pan) { AsBuffer(buffer)->SetPan(pan); }
void SetVolume(void* buffer, s32 volume) { AsBuffer(buffer)->SetVolume(volume); }
void Restore(void* buffer) { AsBuffer(buffer)->Restore(); }
void SleepMs(u32 ms) { Sleep(ms); }

// Filled by position, so the order must follow DSoundDeviceOps. SetPan and SetVolume have the same
// signature, and swapping them would still compile.
const DSoundDeviceOps kSystemDSound = {
    Load,          Create,      SetPriorityLevel, GetCaps,    ReleaseObject, CreatePrimary,
    SetFormat,     CreateSecondary, ReleaseBuffer, Lock,      Unlock,        Play,
    Stop,          IsPlaying,   GetPosition,      SetPosition, SetFrequency, SetPan,
    SetVolume,     Restore,     SleepMs,
};

}  // namespace

SoundTrackOpenFunc DSoundEntry(void* parameter) { return DSoundEntryWith(&kSystemDSound, parameter); }
