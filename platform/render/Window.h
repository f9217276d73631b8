#pragma once
// The SDL2 window with its OpenGL ES 3.0 context, and the platform events translated into a small
// list the caller can read without including SDL.
//
//   Engine::Window window;
//   if (!window.Open({})) return 1;            // logs why (no display, no GL ES 3)
//   for (const auto& e : window.PollEvents()) ...
//   ... draw ...
//   window.Present();
//
// Headless: set SDL_VIDEODRIVER=offscreen before Open (WindowSettings::headless does it) and Mesa
// gives an ES 3.x context with a readable back buffer; Screenshot() writes it as a PNG.

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

namespace Engine {

struct WindowSettings {
  std::string title = "Ringfall";
  int width = 540;   // window size in screen coordinates (portrait)
  int height = 960;
  bool resizable = true;
  bool vsync = true;
  // Use SDL's offscreen video driver (no display needed). Must be chosen before SDL video starts.
  bool headless = false;
};

enum class WindowEventType {
  Quit,
  Resized,          // width/height: the new drawable size in pixels
  FocusGained,
  FocusLost,
  Minimized,        // the window was minimised (the desktop's way to the background)
  Restored,         // ... and shown again
  WillEnterBackground,  // the app is being paused (phone home button)
  DidEnterForeground,   // the app resumes
  PointerDown,      // x/y in drawable pixels, origin top-left; pointerId: 0 mouse, else touch finger
  PointerUp,
  PointerMove,
  TextInput,        // text: UTF-8
  KeyDown,          // key
};

enum class Key { Other, Backspace, Return, Escape };

struct WindowEvent {
  WindowEventType type = WindowEventType::Quit;
  float x = 0, y = 0;
  int64_t pointerId = 0;
  int width = 0, height = 0;
  std::string text;
  Key key = Key::Other;
};

class Window {
 public:
  // Frames a headless window lets the driver hold before Present waits for the oldest (a
  // window on a display is paced by its swap instead).
  static constexpr int HEADLESS_FRAMES_IN_FLIGHT = 2;

  Window() = default;
  ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  // Creates the window and its context and makes it current. False (with one log line naming the
  // cause) when there is no display or no GL ES 3 context.
  bool Open(const WindowSettings& settings);
  void Close();
  bool IsOpen() const { return window != nullptr; }

  std::vector<WindowEvent> PollEvents();
  void Present();
  // Waits until the driver has drawn everything submitted so far.
  void Finish();

  // Drawable size in pixels (differs from the window size on high-DPI screens).
  int DrawableWidth() const;
  int DrawableHeight() const;
  int WindowWidth() const;
  int WindowHeight() const;

  // The phone keyboard: opened while a text field has focus.
  void StartTextInput();
  void StopTextInput();
  bool IsTextInputActive() const;

  // Reads the back buffer (call before Present) and writes it top-down as a PNG. False + log on failure.
  bool Screenshot(const std::string& path) const;
  // The back buffer as RGBA8, rows top-down.
  std::vector<uint8_t> ReadPixels(int& width, int& height) const;

 private:
  void* window = nullptr;   // SDL_Window*
  void* context = nullptr;  // SDL_GLContext
  bool ownsVideo = false;
  bool headless = false;
  std::deque<void*> pendingFrames;  // GLsync fences of the frames the driver may still be drawing
};

}  // namespace Engine
