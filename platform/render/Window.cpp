#include "platform/render/Window.h"

#include <SDL.h>

#include <cstdlib>

#if defined(__SANITIZE_ADDRESS__)
#include <dlfcn.h>
#include <link.h>
#endif

#include "platform/render/GL.h"
#include "platform/render/Image.h"
#include "platform/runtime/Log.h"

namespace Engine {
namespace {

SDL_Window* AsWindow(void* w) { return static_cast<SDL_Window*>(w); }

#if defined(__SANITIZE_ADDRESS__)
// Mesa's drivers are unloaded when the video subsystem quits, and the leak checker then
// reports the driver's process-lifetime allocations (still referenced from the driver's own
// globals until the unload) as leaks of an "unknown module". Sanitizer builds keep every
// library loaded by now in memory for the whole run, so those stay reachable and the leak
// report is left with our own leaks only.
void PinLoadedLibrariesForLeakReports() {
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void*) {
        if (info->dlpi_name && *info->dlpi_name) dlopen(info->dlpi_name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
        return 0;
      },
      nullptr);
}
#else
void PinLoadedLibrariesForLeakReports() {}
#endif

}  // namespace
}  // namespace Engine

#if defined(__SANITIZE_ADDRESS__)
// llvmpipe loads libLLVM, whose thread-locals glibc places in a block it mallocs on first use.
// GCC 12's sanitizer runtime watches __tls_get_addr to learn each such block's extent, and when
// the block happens to start 16 bytes past a page boundary it takes it for an old-glibc block,
// reads a "size header" in front of it that is really a neighbour's bytes, and the leak
// checker's tracer then faults scanning that bogus range at exit ("Tracer caught signal 11").
// Where the block lands depends on how many allocations came before it (the driver's thread
// count, so the number of cores), which is why 2-core machines hit it every time. The leak
// checker does not need the watch: the blocks hang off each thread's vector of thread-local
// blocks, itself a heap block reachable from the thread's control block, so they are still
// scanned. Sanitizer runs set it off; ASAN_OPTIONS can still set it back.
extern "C" const char* __asan_default_options() { return "intercept_tls_get_addr=0"; }
#endif

namespace Engine {
namespace {

Key TranslateKey(SDL_Keycode code) {
  switch (code) {
    case SDLK_BACKSPACE: return Key::Backspace;
    case SDLK_RETURN:
    case SDLK_KP_ENTER: return Key::Return;
    case SDLK_ESCAPE:
    case SDLK_AC_BACK: return Key::Escape;
    default: return Key::Other;
  }
}

}  // namespace

Window::~Window() { Close(); }

bool Window::Open(const WindowSettings& settings) {
  if (window) return true;
  if (settings.headless) setenv("SDL_VIDEODRIVER", "offscreen", 1);
  SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
  SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
    Log::Error(std::string("[Window] no display found: run with --headless (") + SDL_GetError() + ")");
    return false;
  }
  ownsVideo = true;
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
  SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 8);

  Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_ALLOW_HIGHDPI;
  if (settings.resizable) flags |= SDL_WINDOW_RESIZABLE;
  SDL_Window* w = SDL_CreateWindow(settings.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                   settings.width, settings.height, flags);
  if (!w) {
    Log::Error(std::string("[Window] no display found: run with --headless (") + SDL_GetError() + ")");
    Close();
    return false;
  }
  window = w;
  SDL_GLContext ctx = SDL_GL_CreateContext(w);
  if (!ctx) {
    Log::Error(std::string("[Window] no OpenGL ES 3.0 context: ") + SDL_GetError());
    Close();
    return false;
  }
  context = ctx;
  headless = settings.headless;
  PinLoadedLibrariesForLeakReports();
  SDL_GL_MakeCurrent(w, ctx);
  SDL_GL_SetSwapInterval(settings.vsync ? 1 : 0);
  GL::BumpContextGeneration();
  GL::SetHasContext(true);
  SDL_StopTextInput();  // SDL starts with text input on; the keyboard opens only on focus
  const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
  const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
  Log::Info(std::string("[Window] ") + (version ? version : "?") + " on " + (renderer ? renderer : "?") + ", " +
            std::to_string(DrawableWidth()) + "x" + std::to_string(DrawableHeight()) + " pixels");
  return true;
}

void Window::Close() {
  if (context) {
    for (void* fence : pendingFrames)
      if (fence) glDeleteSync(static_cast<GLsync>(fence));
    pendingFrames.clear();
    SDL_GL_DeleteContext(static_cast<SDL_GLContext>(context));
    context = nullptr;
    GL::SetHasContext(false);
    GL::BumpContextGeneration();
  }
  if (window) {
    SDL_DestroyWindow(AsWindow(window));
    window = nullptr;
  }
  if (ownsVideo) {
    SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
    ownsVideo = false;
  }
}

std::vector<WindowEvent> Window::PollEvents() {
  std::vector<WindowEvent> events;
  if (!window) return events;
  const float scaleX = WindowWidth() > 0 ? float(DrawableWidth()) / float(WindowWidth()) : 1.0f;
  const float scaleY = WindowHeight() > 0 ? float(DrawableHeight()) / float(WindowHeight()) : 1.0f;
  SDL_Event e;
  while (SDL_PollEvent(&e)) {
    WindowEvent out;
    switch (e.type) {
      case SDL_QUIT: out.type = WindowEventType::Quit; break;
      case SDL_APP_WILLENTERBACKGROUND: out.type = WindowEventType::WillEnterBackground; break;
      case SDL_APP_DIDENTERFOREGROUND: out.type = WindowEventType::DidEnterForeground; break;
      case SDL_WINDOWEVENT:
        if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
          out.type = WindowEventType::Resized;
          out.width = DrawableWidth();
          out.height = DrawableHeight();
        } else if (e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) {
          out.type = WindowEventType::FocusGained;
        } else if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
          out.type = WindowEventType::FocusLost;
        } else if (e.window.event == SDL_WINDOWEVENT_MINIMIZED) {
          out.type = WindowEventType::Minimized;
        } else if (e.window.event == SDL_WINDOWEVENT_RESTORED) {
          out.type = WindowEventType::Restored;
        } else {
          continue;
        }
        break;
      case SDL_MOUSEBUTTONDOWN:
      case SDL_MOUSEBUTTONUP:
        if (e.button.which == SDL_TOUCH_MOUSEID) continue;  // the touch event itself is reported
        out.type = e.type == SDL_MOUSEBUTTONDOWN ? WindowEventType::PointerDown : WindowEventType::PointerUp;
        out.x = float(e.button.x) * scaleX;
        out.y = float(e.button.y) * scaleY;
        break;
      case SDL_MOUSEMOTION:
        if (e.motion.which == SDL_TOUCH_MOUSEID) continue;
        out.type = WindowEventType::PointerMove;
        out.x = float(e.motion.x) * scaleX;
        out.y = float(e.motion.y) * scaleY;
        break;
      case SDL_FINGERDOWN:
      case SDL_FINGERUP:
      case SDL_FINGERMOTION:
        out.type = e.type == SDL_FINGERDOWN ? WindowEventType::PointerDown
                   : e.type == SDL_FINGERUP ? WindowEventType::PointerUp
                                            : WindowEventType::PointerMove;
        // Touch coordinates are normalized 0..1 over the window.
        out.x = e.tfinger.x * float(DrawableWidth());
        out.y = e.tfinger.y * float(DrawableHeight());
        out.pointerId = int64_t(e.tfinger.fingerId) + 1;
        break;
      case SDL_TEXTINPUT:
        out.type = WindowEventType::TextInput;
        out.text = e.text.text;
        break;
      case SDL_KEYDOWN:
        out.type = WindowEventType::KeyDown;
        out.key = TranslateKey(e.key.keysym.sym);
        if (out.key == Key::Other) continue;
        break;
      default: continue;
    }
    events.push_back(std::move(out));
  }
  return events;
}

void Window::Present() {
  if (!window) return;
  SDL_GL_SwapWindow(AsWindow(window));
  // The offscreen surface's swap returns at once and never waits for the driver, so frames
  // (and every buffer they reference) would pile up in it without bound. A fence per frame
  // keeps at most HEADLESS_FRAMES_IN_FLIGHT of them queued: the loop waits only for the oldest,
  // and the rasterizer still works on the newer ones while the next frame is simulated.
  if (!headless) return;
  pendingFrames.push_back(glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0));
  glFlush();
  while (static_cast<int>(pendingFrames.size()) > HEADLESS_FRAMES_IN_FLIGHT) {
    GLsync oldest = static_cast<GLsync>(pendingFrames.front());
    pendingFrames.pop_front();
    if (oldest) {
      glClientWaitSync(oldest, GL_SYNC_FLUSH_COMMANDS_BIT, GL_TIMEOUT_IGNORED);
      glDeleteSync(oldest);
    }
  }
}

void Window::Finish() {
  if (window) glFinish();
}

int Window::DrawableWidth() const {
  if (!window) return 0;
  int w = 0, h = 0;
  SDL_GL_GetDrawableSize(AsWindow(window), &w, &h);
  return w;
}
int Window::DrawableHeight() const {
  if (!window) return 0;
  int w = 0, h = 0;
  SDL_GL_GetDrawableSize(AsWindow(window), &w, &h);
  return h;
}
int Window::WindowWidth() const {
  if (!window) return 0;
  int w = 0, h = 0;
  SDL_GetWindowSize(AsWindow(window), &w, &h);
  return w;
}
int Window::WindowHeight() const {
  if (!window) return 0;
  int w = 0, h = 0;
  SDL_GetWindowSize(AsWindow(window), &w, &h);
  return h;
}

void Window::StartTextInput() { SDL_StartTextInput(); }
void Window::StopTextInput() { SDL_StopTextInput(); }
bool Window::IsTextInputActive() const { return SDL_IsTextInputActive() == SDL_TRUE; }

std::vector<uint8_t> Window::ReadPixels(int& width, int& height) const {
  width = DrawableWidth();
  height = DrawableHeight();
  std::vector<uint8_t> pixels;
  if (!window || width <= 0 || height <= 0) return pixels;
  pixels.resize(size_t(width) * size_t(height) * 4);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  // GL rows are bottom-up; images and callers expect top-down.
  const size_t stride = size_t(width) * 4;
  std::vector<uint8_t> row(stride);
  for (int y = 0; y < height / 2; ++y) {
    uint8_t* a = pixels.data() + size_t(y) * stride;
    uint8_t* b = pixels.data() + size_t(height - 1 - y) * stride;
    std::copy(a, a + stride, row.data());
    std::copy(b, b + stride, a);
    std::copy(row.data(), row.data() + stride, b);
  }
  return pixels;
}

bool Window::Screenshot(const std::string& path) const {
  int w = 0, h = 0;
  std::vector<uint8_t> pixels = ReadPixels(w, h);
  if (pixels.empty()) {
    Log::Error("[Window] screenshot failed: no window open");
    return false;
  }
  // The back buffer's alpha is whatever blending left there; a screenshot is opaque.
  for (size_t i = 3; i < pixels.size(); i += 4) pixels[i] = 255;
  return Image::WritePng(path, w, h, pixels);
}

}  // namespace Engine
