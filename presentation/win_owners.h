// Scoped owners of Windows handles: a window's device context, a memory device context, a GDI
// object and a COM interface pointer. Each gives its handle back when the scope ends, unless
// Release hands it to a longer-lived owner, so a set-up that fails half-way has one cleanup path.
#ifndef PRESENTATION_WIN_OWNERS_H
#define PRESENTATION_WIN_OWNERS_H

#include <windows.h>

// GetDC / ReleaseDC of a window (null: the screen).
class WindowDc {
 public:
  explicit WindowDc(HWND window) : window_(window), dc_(GetDC(window)) {}
  ~WindowDc() {
    if (dc_) ReleaseDC(window_, dc_);
  }
  WindowDc(const WindowDc&) = delete;
  WindowDc& operator=(const WindowDc&) = delete;
  HDC Get() const { return dc_; }

 private:
  HWND window_;
  HDC dc_;
};

// CreateCompatibleDC / DeleteDC.
class MemoryDc {
 public:
  explicit MemoryDc(HDC dc) : dc_(dc) {}
  ~MemoryDc() {
    if (dc_) DeleteDC(dc_);
  }
  MemoryDc(const MemoryDc&) = delete;
  MemoryDc& operator=(const MemoryDc&) = delete;
  HDC Get() const { return dc_; }
  HDC Release() {
    HDC dc = dc_;
    dc_ = nullptr;
    return dc;
  }

 private:
  HDC dc_;
};

// A bitmap, brush, pen or other object DeleteObject frees.
template <typename Handle>
class GdiObject {
 public:
  explicit GdiObject(Handle handle) : handle_(handle) {}
  ~GdiObject() {
    if (handle_) DeleteObject(handle_);
  }
  GdiObject(const GdiObject&) = delete;
  GdiObject& operator=(const GdiObject&) = delete;
  Handle Get() const { return handle_; }
  Handle Release() {
    Handle h = handle_;
    handle_ = nullptr;
    return h;
  }

 private:
  Handle handle_;
};

// One reference of a COM interface.
template <typename Interface>
class ComRef {
 public:
  ComRef() : p_(nullptr) {}
  explicit ComRef(Interface* p) : p_(p) {}
  ~ComRef() {
    if (p_) p_->Release();
  }
  ComRef(const ComRef&) = delete;
  ComRef& operator=(const ComRef&) = delete;
  Interface* Get() const { return p_; }
  Interface* operator->() const { return p_; }
  // Where a creating call stores the new reference (the owner must be empty).
  Interface** Out() { return &p_; }
  Interface* Release() {
    Interface* p = p_;
    p_ = nullptr;
    return p;
  }

 private:
  Interface* p_;
};

#endif
