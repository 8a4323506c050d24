// Crash guards over a vectored exception handler. Each guard is a record in the frame of
// FaultGuardRun, linked into a per-thread list (a TLS slot holds the innermost). On a fault the
// handler sends the thread, with a clean context, to a small resume routine that runs on a
// scratch stack inside the guard's record and jumps back to the guard's setjmp point; the
// faulting frames are abandoned (see the header's rules).
#include "media/common/fault_guard.h"

#include <float.h>
#include <malloc.h>
#include <windows.h>

namespace {

struct Guard {
  void* Jump[5];  // __builtin_setjmp's buffer
  Guard* Outer;
#if defined(__i386__)
  void* SehChain;  // the thread's frame-handler list when the guard began
#endif
  volatile LONG Fired;
  volatile DWORD Code;
  // The resume routine's stack: the faulting stack may be the broken part.
  alignas(16) unsigned char ResumeStack[1024];
};

// Set once, before the handler is installed; read by the handler on any thread.
DWORD g_slot = TLS_OUT_OF_INDEXES;

bool IsFloatFault(DWORD code) {
  switch (code) {
    case EXCEPTION_FLT_DENORMAL_OPERAND:
    case EXCEPTION_FLT_DIVIDE_BY_ZERO:
    case EXCEPTION_FLT_INEXACT_RESULT:
    case EXCEPTION_FLT_INVALID_OPERATION:
    case EXCEPTION_FLT_OVERFLOW:
    case EXCEPTION_FLT_STACK_CHECK:
    case EXCEPTION_FLT_UNDERFLOW:
    case STATUS_FLOAT_MULTIPLE_FAULTS:
    case STATUS_FLOAT_MULTIPLE_TRAPS:
      return true;
    default:
      return false;
  }
}

bool IsProcessorFault(const EXCEPTION_RECORD* r) {
  if (r->ExceptionFlags & EXCEPTION_NONCONTINUABLE) return false;
  switch (r->ExceptionCode) {
    case EXCEPTION_ACCESS_VIOLATION:
    case EXCEPTION_IN_PAGE_ERROR:
    case EXCEPTION_ILLEGAL_INSTRUCTION:
    case EXCEPTION_PRIV_INSTRUCTION:
    case EXCEPTION_INT_DIVIDE_BY_ZERO:
    case EXCEPTION_INT_OVERFLOW:
    case EXCEPTION_ARRAY_BOUNDS_EXCEEDED:
    case EXCEPTION_DATATYPE_MISALIGNMENT:
    case EXCEPTION_STACK_OVERFLOW:
      return true;
    default:
      return IsFloatFault(r->ExceptionCode);
  }
}

// Entered from the handler's context on the guard's scratch stack; never returns.
[[noreturn]] __attribute__((noinline)) void ResumeAtGuard(Guard* g) {
  __builtin_longjmp(g->Jump, 1);
}

LONG CALLBACK OnException(EXCEPTION_POINTERS* e) {
  if (!IsProcessorFault(e->ExceptionRecord)) return EXCEPTION_CONTINUE_SEARCH;
  // The faulting code's last error stays as it was when the fault is not ours.
  const DWORD lastError = GetLastError();
  Guard* g = static_cast<Guard*>(TlsGetValue(g_slot));
  SetLastError(lastError);
  // A second fault before the jump lands would loop: leave it to the process.
  if (!g || InterlockedExchange(&g->Fired, 1)) return EXCEPTION_CONTINUE_SEARCH;
  g->Code = e->ExceptionRecord->ExceptionCode;
  CONTEXT* c = e->ContextRecord;
  // A routine's entry as a call leaves it: 16-byte alignment less the return address, with
  // room above for its argument home area.
  const uintptr_t top = (uintptr_t(g->ResumeStack + sizeof g->ResumeStack) & ~uintptr_t(15)) - 64;
#if defined(__x86_64__)
  c->Rsp = top - 8;
  c->Rcx = reinterpret_cast<DWORD64>(g);
  c->Rip = reinterpret_cast<DWORD64>(&ResumeAtGuard);
#elif defined(__i386__)
  void** stack = reinterpret_cast<void**>(top - 4);
  stack[0] = nullptr;  // return address: never used
  stack[1] = g;        // the argument, 16-byte aligned
  c->Esp = DWORD(uintptr_t(stack));
  c->Eip = DWORD(uintptr_t(&ResumeAtGuard));
#else
#error "crash guards need x86 or x86-64"
#endif
  c->EFlags &= ~0x400u;  // calls expect the direction flag clear
  return EXCEPTION_CONTINUE_EXECUTION;
}

// The TLS slot and the handler, made at the first guard and removed when the module unloads
// (a handler left behind would point into unloaded code).
struct Installation {
  void* Handler = nullptr;
  Installation() {
    g_slot = TlsAlloc();
    if (g_slot != TLS_OUT_OF_INDEXES) Handler = AddVectoredExceptionHandler(0, OnException);
  }
  ~Installation() {
    if (Handler) RemoveVectoredExceptionHandler(Handler);
  }
  bool Ready() const { return Handler != nullptr; }
};

bool Installed() {
  static Installation installation;
  return installation.Ready();
}

// The setjmp point: nothing of this frame is used after the jump but its return.
__attribute__((noinline)) bool RunUnder(Guard* g, FaultGuardCall call, void* context) {
  if (__builtin_setjmp(g->Jump)) return false;
  call(context);
  return true;
}

#if defined(__i386__)
// The thread's list of frame handlers: the first field of its information block, at fs:0.
void* SehChain() {
  void* chain;
  __asm__ volatile("movl %%fs:0, %0" : "=r"(chain));
  return chain;
}
void SetSehChain(void* chain) { __asm__ volatile("movl %0, %%fs:0" : : "r"(chain) : "memory"); }
#endif

// After a fault: the state a processor fault may leave broken for the code that goes on.
void RepairAfter(const Guard& g) {
#if defined(__i386__)
  // Frame handlers registered by the abandoned frames point into dead stack.
  SetSehChain(g.SehChain);
#endif
  if (g.Code == EXCEPTION_STACK_OVERFLOW) _resetstkoflw();
  if (IsFloatFault(g.Code)) _fpreset();
}

}  // namespace

bool FaultGuardRun(FaultGuardCall call, void* context, u32* faultCode) {
  if (faultCode) *faultCode = 0;
  if (!Installed()) {
    call(context);
    return true;
  }
  Guard g;
  g.Outer = static_cast<Guard*>(TlsGetValue(g_slot));
  g.Fired = 0;
  g.Code = 0;
#if defined(__i386__)
  g.SehChain = SehChain();
#endif
  TlsSetValue(g_slot, &g);
  const bool returned = RunUnder(&g, call, context);
  TlsSetValue(g_slot, g.Outer);
  if (returned) return true;
  RepairAfter(g);
  if (faultCode) *faultCode = g.Code;
  return false;
}

bool FaultWarnFirstTime(FaultWarning* place) {
  return InterlockedExchange(reinterpret_cast<volatile LONG*>(&place->Given), 1) == 0;
}

void FaultWarnOnce(FaultWarning* place, MessageCallback callback, const char* text) {
  if (callback && FaultWarnFirstTime(place)) callback(text, MESSAGE_WARNING);
}
