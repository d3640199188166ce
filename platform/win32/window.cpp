/*
 * Emulates part of the Win32 window, message, painting, display-mode, cursor, clipboard and
 * input-device calls on top of SDL video. Each top-level window owns an SDL window. The thread
 * that first starts SDL video pumps its events inside PeekMessageA and turns them into messages,
 * which are sent directly or posted to per-thread queues guarded by registryMutex. When no queued
 * message matches, PeekMessageA makes up WM_QUIT, WM_PAINT and WM_TIMER itself. Geometry is kept
 * as a Win32 frame rectangle with computed frame insets, and PlaceSdlWindow pushes it to SDL,
 * including the full-screen mode ChangeDisplaySettingsA accepted, either native or scaled through
 * a shadow surface; SDL key and mouse events also feed the raw device state, and abstract Unix
 * sockets let FindWindowA see same-class windows of other processes.
 */
#include <SDL.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "platform/d3d9/d3d9_control.h"
#include "platform/d3d9/gl_probe.h"
#include "platform/win32/input_sources.h"
#include "platform/win32/message_source.h"
#include "platform/win32/sdl_window.h"
#include "platform/win32/sjis.h"
#include "platform/win32/win32_file.h"
#include "platform/win32/win32_misc.h"
#include "platform/win32/win32_sync.h"
#include "platform/win32/win32_time.h"
#include "platform/win32/win32_window.h"

// ---------------------------------------------------------------- objects behind the handles

struct HWND__ {
  // Copied from the class entry at creation; cursor and icon lookups go back to the class by this
  // name, and UnregisterClassA refuses while any live window carries it.
  std::string className;
  // The class's window procedure, fixed at creation; SendMessageA and DispatchMessageA call it
  // directly.
  WNDPROC proc = nullptr;
  // Shift-JIS; converted to UTF-8 only when handed to SDL as the title.
  std::string text;
  // WS_VISIBLE and WS_MINIMIZE in here are kept by ShowWindow and the SDL window events, not taken
  // from the caller's creation style.
  DWORD style = 0;
  DWORD exStyle = 0;
  RECT rect{};  // window rectangle on the screen, frame included
  // Null for WS_CHILD windows, which only receive messages.
  SDL_Window* sdl = nullptr;
  // SDL's id for the window, which WindowFromSdlId matches to route events back; stays 0 for child
  // windows.
  uint32_t sdlId = 0;
  // The creating thread: posted messages go to its queue, and a SendMessageA from any other thread
  // becomes a post.
  DWORD thread = 0;
  // Only the first show activates the window; later shows activate only for SW_RESTORE.
  bool shownOnce = false;
  bool minimized = false;
  // Set by InvalidateRect and cleared by BeginPaint; while it is set on a visible window,
  // PeekMessageA keeps returning WM_PAINT.
  bool invalid = false;
  // The union of every rectangle invalidated since the last BeginPaint.
  RECT updateRect{};  // client coordinates
  bool acceptFiles = false;
  // Handed to the IME translation helpers with each text event; WINNLSEnableIME switches it.
  BOOL imeEnabled = TRUE;
  // The bound abstract socket that tells other processes a window of this class exists; -1 when
  // binding failed, closed by DestroyWindow.
  int scopeSocket = -1;
  POINT mouse{};  // last cursor position, client coordinates
  // Between SDL_DROPBEGIN and SDL_DROPCOMPLETE the paths gather in `dropping` and go out as one
  // WM_DROPFILES.
  bool dropOpen = false;
  std::vector<std::string> dropping;
  // Full screen on a display without the screen's mode: the SDL window
  // covers the desktop and the client area's pixels live in `shadow`, shown
  // scaled with their aspect kept.
  bool scaled = false;
  // Freed and reset by DropShadow whenever the window leaves scaled full screen.
  SDL_Surface* shadow = nullptr;
};

// A device context is only the window it draws on; window contexts are heap objects listed in
// windowDcs, the screen's is the static screenDc.
struct HDC__ {
  HWND window;  // null: the screen
};

// The resource number or cursor id it was loaded by.
struct HICON__ {
  int id;
};

// Stock brushes are gray levels; a hollow one makes FillRect succeed without drawing.
struct HGDIOBJ__ {
  bool hollow;
  uint8_t gray;
};

// Allocated by PostDrop; freed by DragFinish, or by DestroyWindow while the message is still
// queued.
struct HDROP__ {
  std::vector<std::string> files;  // Windows-form Shift-JIS paths
};

namespace {

// Every Global* call checks the tag through AsGlobal, so a pointer not starting with it is
// refused.
struct GlobalBlock {
  uint32_t magic = 0x474C4F42;  // "GLOB"
  std::vector<char> bytes;
};

// Null for a null handle or for memory whose first word is not the tag.
GlobalBlock* AsGlobal(HGLOBAL memory) {
  auto* block = static_cast<GlobalBlock*>(memory);
  return block != nullptr && block->magic == 0x474C4F42 ? block : nullptr;
}

// A registered class, found by case-insensitive name; the window procedure, icon and cursor are
// what later calls read.
struct ClassEntry {
  std::string name;
  WNDPROC proc;
  UINT style;
  HICON icon;
  HCURSOR cursor;
  HBRUSH background;
};

// Quit is a flag, not a queued message: PeekMessageA hands it out only after every matching queued
// message, and a second PostQuitMessage just replaces the code.
struct ThreadQueue {
  std::deque<MSG> messages;
  bool quitPosted = false;
  int quitCode = 0;
};

// Guards the class and window registries and the message queues, which other
// threads reach through PostMessageA. Window procedures run without it.
std::mutex registryMutex;
// The atom RegisterClassExA returns is derived from this vector's size at registration.
std::vector<ClassEntry> classes;
// Membership is liveness: IsLive compares pointers against this list, so a destroyed handle counts
// as dead only by its absence.
std::vector<HWND> windows;
// Keyed by thread id; operator[] creates a thread's queue on first use.
std::map<DWORD, ThreadQueue> queues;

// State of the video thread only.
bool videoReady = false;
// Only this thread pumps SDL events and may create top-level windows.
DWORD videoThread = 0;
// Changed only through Activate and Deactivate, which send the activation messages.
HWND activeWindow = nullptr;
// The window of the last mouse event; GetCursorPos reads its stored position.
HWND mouseWindow = nullptr;
// Bit 0x80 means held; NoteKey updates it only as PeekMessageA removes messages, so it can lag
// behind SDL.
uint8_t keyState[256] = {};  // by virtual key, as the messages read so far left it
// The keyboard and mouse as SDL reports them, for the DirectInput devices.
uint8_t deviceKeys[256] = {};
// Motion sums run wide: nothing may read them for a long time.
int64_t deviceMouseDx = 0, deviceMouseDy = 0, deviceWheel = 0;
// Indexed in device order, 0x80 while held.
uint8_t deviceMouseButtons[8] = {};
// Set on every key event when non-null, so a waiting reader wakes up.
HANDLE keyboardNotify = nullptr;
HANDLE mouseNotify = nullptr;
// ShowCursor's display count: the cursor shows while it is at least 0 and a cursor is set.
int cursorCount = 0;
HICON__ arrowCursor{IDC_ARROW};
HCURSOR currentCursor = &arrowCursor;
// What SDL was last told, so ApplyCursor calls SDL only on a change.
bool cursorShown = true;
BOOL screenSaverActive = TRUE;
// Only stored and returned by SystemParametersInfoA.
DWORD foregroundLockTimeout = 200000;
// Non-zero replaces the BITSPIXEL that GetDeviceCaps reports.
int desktopBitsOverride = 0;
// Empty means ScopeName derives the scope from the user id and display variables.
std::string windowScope;

// One open at a time for the whole process.
bool clipboardOpen = false;
HGLOBAL clipboardData = nullptr;  // the last text handed out by GetClipboardData

// A timer per window and id; the window must be live when it is set.
struct TimerEntry {
  HWND window;
  UINT_PTR id;
  UINT elapse;
  TIMERPROC proc;
  // Compared with a wrapped signed difference, so the 32-bit wrap of timeGetTime does not stall
  // the timer.
  DWORD due;  // timeGetTime of the next WM_TIMER
};
std::vector<TimerEntry> timers;  // under registryMutex
// The window contexts handed out and not yet released (video thread only).
std::set<HDC> windowDcs;

// The screen's context: GetDC(nullptr) returns it, and EndPaint and ReleaseDC never delete it.
HDC__ screenDc{nullptr};
// Indexed directly by GetStockObject's argument: solid grays from 255 down to 0, then one hollow
// brush.
HGDIOBJ__ stockObjects[] = {{false, 255}, {false, 192}, {false, 128}, {false, 64}, {false, 0},
                            {true, 0}};

// Frame thickness of a style: our own metrics, close to the classic look.
constexpr int kCaptionHeight = 20;

// Example: WS_OVERLAPPEDWINDOW has WS_THICKFRAME and both caption bits, so edge is 4 and the
// insets are {4, 24, 4, 4}; WS_EX_CLIENTEDGE would make the edge 6. WS_CAPTION contains
// WS_DLGFRAME, so a captioned window without a thick frame gets edge 3.
RECT FrameInsets(DWORD style, DWORD exStyle) {
  int edge = 0;
  if (style & WS_THICKFRAME)
    edge = 4;
  else if (style & WS_DLGFRAME)
    edge = 3;
  else if (style & WS_BORDER)
    edge = 1;
  if (exStyle & WS_EX_CLIENTEDGE) edge += 2;
  // Both caption bits must be set; a lone WS_BORDER or WS_DLGFRAME gives no caption.
  int caption = (style & WS_CAPTION) == WS_CAPTION ? kCaptionHeight : 0;
  return RECT{edge, edge + caption, edge, edge};
}

// Example: a frame of {100, 100, 740, 604} with insets {4, 24, 4, 4} gives the client {104, 124,
// 736, 600}, 632 by 476.
RECT ClientOnScreen(HWND w) {
  RECT in = FrameInsets(w->style, w->exStyle);
  RECT r{w->rect.left + in.left, w->rect.top + in.top, w->rect.right - in.right,
         w->rect.bottom - in.bottom};
  // A frame smaller than its insets yields an empty client, never an inverted one.
  if (r.right < r.left) r.right = r.left;
  if (r.bottom < r.top) r.bottom = r.top;
  return r;
}

// Folds ASCII letters only; every other byte must match exactly.
bool CaseEqual(const std::string& a, const char* b) {
  size_t n = strlen(b);
  if (a.size() != n) return false;
  for (size_t i = 0; i < n; ++i) {
    char x = a[i], y = b[i];
    if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 'a' + 'A');
    if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 'a' + 'A');
    if (x != y) return false;
  }
  return true;
}

// The caller holds registryMutex.
ClassEntry* FindClassLocked(const char* name) {
  for (ClassEntry& c : classes)
    if (CaseEqual(c.name, name)) return &c;
  return nullptr;
}

bool IsLiveLocked(HWND w) {
  return w != nullptr && std::find(windows.begin(), windows.end(), w) != windows.end();
}

bool IsLive(HWND w) {
  std::lock_guard<std::mutex> lock(registryMutex);
  return IsLiveLocked(w);
}

// Child windows have id 0, and EventWindow never asks for id 0.
HWND WindowFromSdlId(uint32_t id) {
  std::lock_guard<std::mutex> lock(registryMutex);
  for (HWND w : windows)
    if (w->sdlId == id) return w;
  return nullptr;
}

std::string ToUtf8(const std::string& sjis) {
  std::string utf8;
  SjisToUtf8(sjis, utf8);
  return utf8;
}

// Also run at exit and by PlatformRestartVideo; clearing the flag lets EnsureVideo start SDL video
// again.
void QuitVideo() {
  if (videoReady) SDL_QuitSubSystem(SDL_INIT_VIDEO);
  videoReady = false;
}

// SDL video starts on first need; the thread that starts it owns the windows' events.
bool EnsureVideo() {
  if (videoReady) return true;
  // Signals keep their usual effect instead of becoming SDL quit events.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  // Compositions longer than SDL's fixed event text arrive whole.
  SDL_SetHint(SDL_HINT_IME_SUPPORT_EXTENDED_TEXT, "1");
  // A window's pixels (the GDI blits) go to the display as they are, not
  // through a renderer of SDL's own: that renderer would put an OpenGL
  // context beside the Direct3D device's on the window, on a desktop without
  // a graphics card a software rasteriser's, whose upload, draw and swap of
  // every frame cost more than the software renderer's whole frame.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  // Whether the display's OpenGL is worth a context is asked on a
  // connection of the probe's own, before this one opens.
  d3d9::StartGlProbe();
  // On failure nothing is marked ready, so the next caller tries again.
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    fprintf(stderr, "SDL video: %s\n", SDL_GetError());
    return false;
  }
  // Static so that atexit is registered only once across restarts of video.
  static bool exitHook = false;
  if (!exitHook) {
    atexit(QuitVideo);
    exitHook = true;
  }
  videoReady = true;
  // Calls from other threads later return true too, but CreateWindowExA still refuses them
  // top-level windows.
  videoThread = GetCurrentThreadId();
  // Reapplies a screen-saver setting made before video started.
  if (!screenSaverActive) SDL_DisableScreenSaver();
  return true;
}

// Example: ShowCursor(FALSE) from 0 gives -1 and hides, ShowCursor(TRUE) brings it back to 0 and
// shows; SetCursor(nullptr) hides whatever the count. Without video only the flag changes.
void ApplyCursor() {
  bool show = cursorCount >= 0 && currentCursor != nullptr;
  if (show == cursorShown) return;
  cursorShown = show;
  if (videoReady) SDL_ShowCursor(show ? SDL_ENABLE : SDL_DISABLE);
}

// The full-screen mode ChangeDisplaySettingsA accepted (none: 0 x 0), and
// whether the display has it or the picture is scaled to the desktop.
struct FullScreenMode {
  // Zero width means no full-screen mode is in force.
  int width = 0, height = 0;
  bool scaled = false;
};
FullScreenMode fullScreen;
// The message built by the last accepted mode change, empty after a return to the desktop.
std::string displayModeNote;

// The windows that have an SDL window, taken under the registry's lock.
std::vector<HWND> LiveTopWindows() {
  std::vector<HWND> out;
  std::lock_guard<std::mutex> lock(registryMutex);
  for (HWND w : windows)
    if (w->sdl != nullptr) out.push_back(w);
  return out;
}

void DropShadow(HWND w) {
  if (w->shadow != nullptr) SDL_FreeSurface(w->shadow);
  w->shadow = nullptr;
  w->scaled = false;
}

// A window without a caption whose client area is the accepted full-screen
// mode's rectangle at the origin is shown full screen: in the display's mode
// when it has it, else over the whole desktop with the picture scaled.
bool TakeFullScreen(HWND w, const RECT& c) {
  if (fullScreen.width == 0 || (w->style & WS_CAPTION) == WS_CAPTION || c.left != 0 || c.top != 0 ||
      c.right != fullScreen.width || c.bottom != fullScreen.height)
    return false;
  if (fullScreen.scaled) {
    // The window takes the desktop's rectangle itself as well, so that it
    // covers the desktop where no window manager acts on the request.
    SDL_Rect desktop{};
    if (SDL_GetDisplayBounds(0, &desktop) == 0) {
      SDL_SetWindowBordered(w->sdl, SDL_FALSE);
      SDL_SetWindowPosition(w->sdl, desktop.x, desktop.y);
      SDL_SetWindowSize(w->sdl, desktop.w, desktop.h);
    }
    SDL_SetWindowFullscreen(w->sdl, SDL_WINDOW_FULLSCREEN_DESKTOP);
    w->scaled = true;
  } else {
    // Refresh rate and format 0 let SDL_GetClosestDisplayMode choose them; when no mode is close,
    // the window keeps its current display mode.
    SDL_DisplayMode wanted{0, fullScreen.width, fullScreen.height, 0, nullptr}, mode{};
    SDL_SetWindowSize(w->sdl, fullScreen.width, fullScreen.height);
    if (SDL_GetClosestDisplayMode(0, &wanted, &mode) != nullptr) SDL_SetWindowDisplayMode(w->sdl, &mode);
    SDL_SetWindowFullscreen(w->sdl, SDL_WINDOW_FULLSCREEN);
    // In the display's own mode the client pixels go straight to the window surface, so any shadow
    // is dropped.
    DropShadow(w);
  }
  return true;
}

// Puts the SDL window where the window's client area is.
void PlaceSdlWindow(HWND w) {
  // Child windows have nothing to place.
  if (w->sdl == nullptr) return;
  RECT c = ClientOnScreen(w);
  if (TakeFullScreen(w, c)) return;
  // The window must leave full screen before the size and position below apply to it.
  if ((SDL_GetWindowFlags(w->sdl) & SDL_WINDOW_FULLSCREEN) != 0) SDL_SetWindowFullscreen(w->sdl, 0);
  DropShadow(w);
  SDL_SetWindowBordered(w->sdl, (w->style & WS_CAPTION) == WS_CAPTION ? SDL_TRUE : SDL_FALSE);
  // SDL needs a positive size, so an empty client becomes 1 by 1.
  SDL_SetWindowSize(w->sdl, std::max<LONG>(1, c.right - c.left), std::max<LONG>(1, c.bottom - c.top));
  SDL_SetWindowPosition(w->sdl, c.left, c.top);
}

// MAKELPARAM keeps 16 bits of each coordinate, so a negative origin arrives as the low word of its
// two's complement, as Win32 packs it.
LPARAM ClientOriginParam(HWND w) {
  RECT c = ClientOnScreen(w);
  return MAKELPARAM(c.left, c.top);
}

LPARAM ClientSizeParam(HWND w) {
  RECT c = ClientOnScreen(w);
  return MAKELPARAM(c.right - c.left, c.bottom - c.top);
}

// ---------------------------------------------------------------- activation

void Activate(HWND w) {
  if (activeWindow == w) return;
  HWND old = activeWindow;
  activeWindow = w;
  if (old != nullptr && IsLive(old))
    SendMessageA(old, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, old->minimized ? 1 : 0),
                 reinterpret_cast<LPARAM>(w));
  if (old == nullptr) SendMessageA(w, WM_ACTIVATEAPP, TRUE, 0);
  SendMessageA(w, WM_ACTIVATE, MAKEWPARAM(WA_ACTIVE, w->minimized ? 1 : 0),
               reinterpret_cast<LPARAM>(old));
}

// With only one active window tracked, losing it always means the application lost activation too.
void Deactivate(HWND w) {
  if (activeWindow != w) return;
  activeWindow = nullptr;
  SendMessageA(w, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, w->minimized ? 1 : 0), 0);
  SendMessageA(w, WM_ACTIVATEAPP, FALSE, 0);
}

// ---------------------------------------------------------------- other processes' windows

HWND__ foreignWindow;

// A 64-bit multiply-xor hash of the upper-cased class name, so lookups ignore case across
// processes as CaseEqual does here; the scope is cut to 64 bytes to keep the name inside sun_path.
std::string ScopeName(const std::string& className) {
  uint64_t hash = 1469598103934665603ull;
  for (char c : className) {
    char upper = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    hash = (hash ^ static_cast<uint8_t>(upper)) * 1099511628211ull;
  }
  // Windows are found within one desktop session: the user and the display.
  std::string scope = windowScope;
  if (scope.empty()) {
    const char* display = getenv("DISPLAY");
    const char* wayland = getenv("WAYLAND_DISPLAY");
    scope = "uid" + std::to_string(getuid()) + "@" + (display != nullptr ? display : "") + "/" +
            (wayland != nullptr ? wayland : "");
  }
  char tail[32];
  snprintf(tail, sizeof tail, "%016llx", static_cast<unsigned long long>(hash));
  return "zr-window/" + scope.substr(0, 64) + "/" + tail;
}

// Binds the abstract socket that marks a window of the class as existing.
// Returns the socket, or -1 when the name is taken (or sockets fail).
int BindScopeSocket(const std::string& className) {
  int s = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (s < 0) return -1;
  std::string name = ScopeName(className);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // One byte of sun_path goes to the leading NUL, so the name is cut to fit the rest.
  size_t length = std::min(name.size(), sizeof address.sun_path - 1);
  memcpy(address.sun_path + 1, name.data(), length);  // leading NUL: abstract name
  // The address length counts only the bytes used: an abstract name is not NUL-terminated, and
  // trailing zeros would become part of it.
  socklen_t size = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + length);
  if (bind(s, reinterpret_cast<sockaddr*>(&address), size) != 0) {
    close(s);
    return -1;
  }
  return s;
}

// Binding is the probe: success means no one holds the name, so the socket is closed at once.
// Windows of this process also hold names, but FindWindowA has searched them first.
bool ExistsElsewhere(const std::string& className) {
  int s = BindScopeSocket(className);
  if (s >= 0) {
    close(s);
    return false;
  }
  return true;
}

// ---------------------------------------------------------------- keys

struct KeyCode {
  SDL_Scancode scancode;
  uint8_t vk;
  uint8_t dik;  // the keyboard scan code; 0x80 marks an extended key
};

// One row per key SDL reports; a scancode not listed produces neither device state nor a message.
// Left and right forms of a modifier share one virtual key and differ only in the device code,
// which NoteKey uses to tell them apart.
const KeyCode kKeyCodes[] = {
    {SDL_SCANCODE_ESCAPE, 0x1B, 0x01},    {SDL_SCANCODE_1, '1', 0x02},
    {SDL_SCANCODE_2, '2', 0x03},          {SDL_SCANCODE_3, '3', 0x04},
    {SDL_SCANCODE_4, '4', 0x05},          {SDL_SCANCODE_5, '5', 0x06},
    {SDL_SCANCODE_6, '6', 0x07},          {SDL_SCANCODE_7, '7', 0x08},
    {SDL_SCANCODE_8, '8', 0x09},          {SDL_SCANCODE_9, '9', 0x0A},
    {SDL_SCANCODE_0, '0', 0x0B},          {SDL_SCANCODE_MINUS, 0xBD, 0x0C},
    {SDL_SCANCODE_EQUALS, 0xBB, 0x0D},    {SDL_SCANCODE_BACKSPACE, 0x08, 0x0E},
    {SDL_SCANCODE_TAB, 0x09, 0x0F},       {SDL_SCANCODE_Q, 'Q', 0x10},
    {SDL_SCANCODE_W, 'W', 0x11},          {SDL_SCANCODE_E, 'E', 0x12},
    {SDL_SCANCODE_R, 'R', 0x13},          {SDL_SCANCODE_T, 'T', 0x14},
    {SDL_SCANCODE_Y, 'Y', 0x15},          {SDL_SCANCODE_U, 'U', 0x16},
    {SDL_SCANCODE_I, 'I', 0x17},          {SDL_SCANCODE_O, 'O', 0x18},
    {SDL_SCANCODE_P, 'P', 0x19},          {SDL_SCANCODE_LEFTBRACKET, 0xDB, 0x1A},
    {SDL_SCANCODE_RIGHTBRACKET, 0xDD, 0x1B}, {SDL_SCANCODE_RETURN, 0x0D, 0x1C},
    {SDL_SCANCODE_LCTRL, 0x11, 0x1D},     {SDL_SCANCODE_A, 'A', 0x1E},
    {SDL_SCANCODE_S, 'S', 0x1F},          {SDL_SCANCODE_D, 'D', 0x20},
    {SDL_SCANCODE_F, 'F', 0x21},          {SDL_SCANCODE_G, 'G', 0x22},
    {SDL_SCANCODE_H, 'H', 0x23},          {SDL_SCANCODE_J, 'J', 0x24},
    {SDL_SCANCODE_K, 'K', 0x25},          {SDL_SCANCODE_L, 'L', 0x26},
    {SDL_SCANCODE_SEMICOLON, 0xBA, 0x27}, {SDL_SCANCODE_APOSTROPHE, 0xDE, 0x28},
    {SDL_SCANCODE_GRAVE, 0xC0, 0x29},     {SDL_SCANCODE_LSHIFT, 0x10, 0x2A},
    {SDL_SCANCODE_BACKSLASH, 0xDC, 0x2B}, {SDL_SCANCODE_Z, 'Z', 0x2C},
    {SDL_SCANCODE_X, 'X', 0x2D},          {SDL_SCANCODE_C, 'C', 0x2E},
    {SDL_SCANCODE_V, 'V', 0x2F},          {SDL_SCANCODE_B, 'B', 0x30},
    {SDL_SCANCODE_N, 'N', 0x31},          {SDL_SCANCODE_M, 'M', 0x32},
    {SDL_SCANCODE_COMMA, 0xBC, 0x33},     {SDL_SCANCODE_PERIOD, 0xBE, 0x34},
    {SDL_SCANCODE_SLASH, 0xBF, 0x35},     {SDL_SCANCODE_RSHIFT, 0x10, 0x36},
    {SDL_SCANCODE_KP_MULTIPLY, 0x6A, 0x37}, {SDL_SCANCODE_LALT, 0x12, 0x38},
    {SDL_SCANCODE_SPACE, 0x20, 0x39},     {SDL_SCANCODE_CAPSLOCK, 0x14, 0x3A},
    {SDL_SCANCODE_F1, 0x70, 0x3B},        {SDL_SCANCODE_F2, 0x71, 0x3C},
    {SDL_SCANCODE_F3, 0x72, 0x3D},        {SDL_SCANCODE_F4, 0x73, 0x3E},
    {SDL_SCANCODE_F5, 0x74, 0x3F},        {SDL_SCANCODE_F6, 0x75, 0x40},
    {SDL_SCANCODE_F7, 0x76, 0x41},        {SDL_SCANCODE_F8, 0x77, 0x42},
    {SDL_SCANCODE_F9, 0x78, 0x43},        {SDL_SCANCODE_F10, 0x79, 0x44},
    {SDL_SCANCODE_NUMLOCKCLEAR, 0x90, 0x45}, {SDL_SCANCODE_SCROLLLOCK, 0x91, 0x46},
    {SDL_SCANCODE_KP_7, 0x67, 0x47},      {SDL_SCANCODE_KP_8, 0x68, 0x48},
    {SDL_SCANCODE_KP_9, 0x69, 0x49},      {SDL_SCANCODE_KP_MINUS, 0x6D, 0x4A},
    {SDL_SCANCODE_KP_4, 0x64, 0x4B},      {SDL_SCANCODE_KP_5, 0x65, 0x4C},
    {SDL_SCANCODE_KP_6, 0x66, 0x4D},      {SDL_SCANCODE_KP_PLUS, 0x6B, 0x4E},
    {SDL_SCANCODE_KP_1, 0x61, 0x4F},      {SDL_SCANCODE_KP_2, 0x62, 0x50},
    {SDL_SCANCODE_KP_3, 0x63, 0x51},      {SDL_SCANCODE_KP_0, 0x60, 0x52},
    {SDL_SCANCODE_KP_PERIOD, 0x6E, 0x53}, {SDL_SCANCODE_NONUSBACKSLASH, 0xE2, 0x56},
    {SDL_SCANCODE_F11, 0x7A, 0x57},       {SDL_SCANCODE_F12, 0x7B, 0x58},
    {SDL_SCANCODE_KP_ENTER, 0x0D, 0x9C},  {SDL_SCANCODE_RCTRL, 0x11, 0x9D},
    {SDL_SCANCODE_KP_DIVIDE, 0x6F, 0xB5}, {SDL_SCANCODE_RALT, 0x12, 0xB8},
    {SDL_SCANCODE_PAUSE, 0x13, 0xC5},     {SDL_SCANCODE_HOME, 0x24, 0xC7},
    {SDL_SCANCODE_UP, 0x26, 0xC8},        {SDL_SCANCODE_PAGEUP, 0x21, 0xC9},
    {SDL_SCANCODE_LEFT, 0x25, 0xCB},      {SDL_SCANCODE_RIGHT, 0x27, 0xCD},
    {SDL_SCANCODE_END, 0x23, 0xCF},       {SDL_SCANCODE_DOWN, 0x28, 0xD0},
    {SDL_SCANCODE_PAGEDOWN, 0x22, 0xD1},  {SDL_SCANCODE_INSERT, 0x2D, 0xD2},
    {SDL_SCANCODE_DELETE, 0x2E, 0xD3},
};

// Linear search; the first matching row wins.
const KeyCode* FindKey(SDL_Scancode scancode) {
  for (const KeyCode& k : kKeyCodes)
    if (k.scancode == scancode) return &k;
  return nullptr;
}

// Buttons come from SDL's current state rather than the event, Shift and Control from keyState,
// which reflects only the messages already removed.
WPARAM MouseKeyFlags() {
  WPARAM flags = 0;
  uint32_t buttons = SDL_GetMouseState(nullptr, nullptr);
  if (buttons & SDL_BUTTON_LMASK) flags |= MK_LBUTTON;
  if (buttons & SDL_BUTTON_RMASK) flags |= MK_RBUTTON;
  if (buttons & SDL_BUTTON_MMASK) flags |= MK_MBUTTON;
  if (keyState[VK_SHIFT] & 0x80) flags |= MK_SHIFT;
  if (keyState[VK_CONTROL] & 0x80) flags |= MK_CONTROL;
  return flags;
}

// ---------------------------------------------------------------- SDL events to messages

HWND EventWindow(uint32_t windowId) {
  HWND w = windowId != 0 ? WindowFromSdlId(windowId) : nullptr;
  if (w == nullptr && windowId == 0) w = activeWindow;
  return w;
}

// The HDROP travels with the message; when posting fails it is deleted here. An empty list, or a
// window not accepting files, posts nothing.
void PostDrop(HWND w, std::vector<std::string> files) {
  if (files.empty() || !w->acceptFiles) return;
  auto* drop = new HDROP__{std::move(files)};
  if (!PostMessageA(w, WM_DROPFILES, reinterpret_cast<WPARAM>(drop), 0)) delete drop;
}

void TranslateWindowEvent(const SDL_WindowEvent& e) {
  HWND w = WindowFromSdlId(e.windowID);
  if (w == nullptr) return;
  switch (e.event) {
    case SDL_WINDOWEVENT_SHOWN:
    case SDL_WINDOWEVENT_EXPOSED:
      // Shown and exposed windows become wholly invalid, so the next PeekMessageA hands out
      // WM_PAINT.
      InvalidateRect(w, nullptr, FALSE);
      break;
    case SDL_WINDOWEVENT_MOVED: {
      // A full-screen window keeps the client rectangle the program gave it.
      if ((SDL_GetWindowFlags(w->sdl) & SDL_WINDOW_FULLSCREEN) != 0) break;
      RECT c = ClientOnScreen(w);
      // SDL reports the client origin; the frame moves by the difference. Example: a client at
      // 104, 124 reported at 204, 124 gives dx 100, and both rect.left and rect.right grow by 100.
      // A zero difference, such as the echo of our own SDL_SetWindowPosition, sends nothing.
      LONG dx = e.data1 - c.left, dy = e.data2 - c.top;
      if (dx == 0 && dy == 0) break;
      w->rect.left += dx;
      w->rect.right += dx;
      w->rect.top += dy;
      w->rect.bottom += dy;
      SendMessageA(w, WM_MOVE, 0, ClientOriginParam(w));
      break;
    }
    case SDL_WINDOWEVENT_SIZE_CHANGED: {
      if ((SDL_GetWindowFlags(w->sdl) & SDL_WINDOW_FULLSCREEN) != 0) break;
      RECT c = ClientOnScreen(w);
      // Only right and bottom change, so the frame keeps its top-left corner.
      LONG dw = e.data1 - (c.right - c.left), dh = e.data2 - (c.bottom - c.top);
      if (dw == 0 && dh == 0) break;
      w->rect.right += dw;
      w->rect.bottom += dh;
      SendMessageA(w, WM_SIZE, SIZE_RESTORED, ClientSizeParam(w));
      break;
    }
    case SDL_WINDOWEVENT_MINIMIZED:
      if (!w->minimized) {
        w->minimized = true;
        w->style |= WS_MINIMIZE;
        // Win32 reports a minimized window's size as zero.
        SendMessageA(w, WM_SIZE, SIZE_MINIMIZED, 0);
      }
      break;
    case SDL_WINDOWEVENT_RESTORED:
      if (w->minimized) {
        w->minimized = false;
        w->style &= ~WS_MINIMIZE;
        SendMessageA(w, WM_SIZE, SIZE_RESTORED, ClientSizeParam(w));
      }
      break;
    case SDL_WINDOWEVENT_FOCUS_GAINED:
      Activate(w);
      break;
    case SDL_WINDOWEVENT_FOCUS_LOST:
      Deactivate(w);
      break;
    case SDL_WINDOWEVENT_CLOSE:
      // Posted as SC_CLOSE so the procedure can veto it; DefWindowProcA turns it into WM_CLOSE and
      // then DestroyWindow.
      PostMessageA(w, WM_SYSCOMMAND, SC_CLOSE, 0);
      break;
    default:
      break;
  }
}

void TranslateEvent(SDL_Event& e) {
  switch (e.type) {
    case SDL_WINDOWEVENT:
      TranslateWindowEvent(e.window);
      break;
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
      HWND w = EventWindow(e.key.windowID);
      const KeyCode* key = FindKey(e.key.keysym.scancode);
      if (key == nullptr) break;
      bool down = e.type == SDL_KEYDOWN;
      // The device table changes even when no window gets the key, so the keyboard device sees
      // keys without focus.
      deviceKeys[key->dik] = down ? 0x80 : 0;
      if (keyboardNotify != nullptr) SetEvent(keyboardNotify);
      if (w == nullptr) break;
      // Alt held, F10 or Alt itself make the message a system key, as Win32 does.
      bool system = (e.key.keysym.mod & KMOD_ALT) != 0 || key->vk == VK_F10 || key->vk == VK_MENU;
      UINT message = down ? (system ? WM_SYSKEYDOWN : WM_KEYDOWN) : (system ? WM_SYSKEYUP : WM_KEYUP);
      // Repeat count 1 in bits 0–15, the device code's low 7 bits as the scan code in bits 16–23,
      // its 0x80 bit as the extended bit 24. Example: a device code of 0x9D pressed gives
      // 0x011D0001.
      uint32_t lParam = 1u | (static_cast<uint32_t>(key->dik & 0x7F) << 16);
      if (key->dik & 0x80) lParam |= 1u << 24;
      // A release sets the previous-state and transition bits; a repeated press only the
      // previous-state bit.
      if (!down)
        lParam |= (1u << 30) | (1u << 31);
      else if (e.key.repeat)
        lParam |= 1u << 30;
      // Going through int32_t sign-extends bit 31 into a 64-bit LPARAM as Win32 does.
      PostMessageA(w, message, key->vk, static_cast<LPARAM>(static_cast<int32_t>(lParam)));
      break;
    }
    case SDL_TEXTEDITING: {
      HWND w = EventWindow(e.edit.windowID);
      if (w != nullptr) ImeTranslateEditing(w, w->imeEnabled != FALSE, e.edit.text, e.edit.start, e.edit.length);
      break;
    }
    case SDL_TEXTEDITING_EXT: {
      HWND w = EventWindow(e.editExt.windowID);
      if (w != nullptr && e.editExt.text != nullptr)
        ImeTranslateEditing(w, w->imeEnabled != FALSE, e.editExt.text, e.editExt.start, e.editExt.length);
      // The extended text is heap-allocated by SDL and is freed here whether or not a window took
      // it.
      SDL_free(e.editExt.text);
      break;
    }
    case SDL_TEXTINPUT: {
      HWND w = EventWindow(e.text.windowID);
      // A true result from ImeTranslateText means the IME side consumed the text; only otherwise
      // does it become WM_CHAR messages.
      if (w == nullptr || ImeTranslateText(w, w->imeEnabled != FALSE, e.text.text)) break;
      // One character at a time, so one that Shift-JIS lacks is dropped alone.
      const char* p = e.text.text;
      while (*p != '\0') {
        size_t n = 1;
        unsigned char lead = static_cast<unsigned char>(*p);
        // The UTF-8 lead byte sets the sequence length; ASCII and stray bytes count as one.
        // Example: in "aé", 'a' is one byte and the lead byte 0xC3 starts a two-byte character.
        if (lead >= 0xF0)
          n = 4;
        else if (lead >= 0xE0)
          n = 3;
        else if (lead >= 0xC0)
          n = 2;
        // strnlen stops at the terminator, so a truncated sequence at the end never reads past the
        // string.
        n = strnlen(p, n);
        std::string sjis;
        if (Utf8ToSjis(std::string_view(p, n), sjis))
          for (char c : sjis) PostMessageA(w, WM_CHAR, static_cast<uint8_t>(c), 1);
        p += n;
      }
      break;
    }
    case SDL_MOUSEMOTION: {
      // Relative motion piles up for the mouse device whichever window, if any, the pointer is
      // over.
      deviceMouseDx += e.motion.xrel;
      deviceMouseDy += e.motion.yrel;
      if (mouseNotify != nullptr) SetEvent(mouseNotify);
      HWND w = EventWindow(e.motion.windowID);
      if (w == nullptr) break;
      w->mouse = POINT{e.motion.x, e.motion.y};
      mouseWindow = w;
      // Sent before the move is posted, so the procedure or DefWindowProcA can set the cursor
      // first.
      SendMessageA(w, WM_SETCURSOR, reinterpret_cast<WPARAM>(w), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
      PostMessageA(w, WM_MOUSEMOVE, MouseKeyFlags(), MAKELPARAM(e.motion.x, e.motion.y));
      break;
    }
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      bool down = e.type == SDL_MOUSEBUTTONDOWN;
      // Device order: left, right, middle, then the further buttons.
      static const int kDeviceButton[] = {-1, 0, 2, 1, 3, 4, 5, 6, 7};
      if (e.button.button < sizeof kDeviceButton / sizeof kDeviceButton[0] && e.button.button != 0) {
        deviceMouseButtons[kDeviceButton[e.button.button]] = down ? 0x80 : 0;
        if (mouseNotify != nullptr) SetEvent(mouseNotify);
      }
      HWND w = EventWindow(e.button.windowID);
      if (w == nullptr) break;
      UINT message;
      switch (e.button.button) {
        case SDL_BUTTON_LEFT:
          message = down ? WM_LBUTTONDOWN : WM_LBUTTONUP;
          break;
        case SDL_BUTTON_RIGHT:
          message = down ? WM_RBUTTONDOWN : WM_RBUTTONUP;
          break;
        case SDL_BUTTON_MIDDLE:
          message = down ? WM_MBUTTONDOWN : WM_MBUTTONUP;
          break;
        default:
          // Further buttons reach only the device state: no message for them.
          return;
      }
      w->mouse = POINT{e.button.x, e.button.y};
      mouseWindow = w;
      SendMessageA(w, WM_SETCURSOR, reinterpret_cast<WPARAM>(w), MAKELPARAM(HTCLIENT, message));
      PostMessageA(w, message, MouseKeyFlags(), MAKELPARAM(e.button.x, e.button.y));
      break;
    }
    case SDL_MOUSEWHEEL: {
      HWND w = EventWindow(e.wheel.windowID);
      // Flipped wheels are negated to the usual sense. Example: y = -2 adds -240 to the device sum
      // with WHEEL_DELTA at 120.
      int notches = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -e.wheel.y : e.wheel.y;
      deviceWheel += notches * WHEEL_DELTA;
      if (notches != 0 && mouseNotify != nullptr) SetEvent(mouseNotify);
      // A purely horizontal turn has y 0 and posts nothing, though a flipped one still counts zero
      // notches here.
      if (w == nullptr || e.wheel.y == 0) break;
      POINT p{};
      // WM_MOUSEWHEEL carries screen coordinates, so the position comes from GetCursorPos rather
      // than the event.
      GetCursorPos(&p);
      PostMessageA(w, WM_MOUSEWHEEL, MAKEWPARAM(static_cast<int>(MouseKeyFlags()), notches * WHEEL_DELTA),
                   MAKELPARAM(p.x, p.y));
      break;
    }
    case SDL_DROPBEGIN: {
      HWND w = EventWindow(e.drop.windowID);
      if (w == nullptr) break;
      w->dropOpen = true;
      w->dropping.clear();
      break;
    }
    case SDL_DROPFILE: {
      HWND w = EventWindow(e.drop.windowID);
      if (w != nullptr && e.drop.file != nullptr) {
        // Converted from a host path to the Windows form in Shift-JIS that DragQueryFileA hands
        // out.
        std::string path = HostPathToWindows(e.drop.file);
        if (w->dropOpen)
          w->dropping.push_back(std::move(path));
        else
          PostDrop(w, {std::move(path)});
      }
      SDL_free(e.drop.file);
      break;
    }
    case SDL_DROPTEXT:
      // Dropped text has no message here; it is only freed.
      SDL_free(e.drop.file);
      break;
    case SDL_DROPCOMPLETE: {
      HWND w = EventWindow(e.drop.windowID);
      if (w == nullptr) break;
      w->dropOpen = false;
      PostDrop(w, std::move(w->dropping));
      // The moved-from vector is valid but unspecified, so it is cleared explicitly.
      w->dropping.clear();
      break;
    }
    default:
      break;
  }
}

void PumpSdlEvents() {
  // Other threads skip the pump: SDL events belong to the thread that started video, and the
  // translated messages reach other threads' windows through their queues.
  if (!videoReady || GetCurrentThreadId() != videoThread) return;
  SDL_PumpEvents();
  SDL_Event e;
  while (SDL_PeepEvents(&e, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0) TranslateEvent(e);
}

// A null window matches every window, and a filter of 0, 0 matches every message, as in Win32.
bool Matches(const MSG& m, HWND w, UINT low, UINT high) {
  if (w != nullptr && m.hwnd != w) return false;
  if (low == 0 && high == 0) return true;
  return m.message >= low && m.message <= high;
}

// The time and cursor position are stamped when the message is made, not when it is taken.
void FillMessage(MSG* msg, HWND w, UINT message, WPARAM wParam, LPARAM lParam) {
  msg->hwnd = w;
  msg->message = message;
  msg->wParam = wParam;
  msg->lParam = lParam;
  msg->time = timeGetTime();
  msg->pt = POINT{};
  GetCursorPos(&msg->pt);
}

// Only bit 0x80 changes; the low bits are left as they are.
void SetKeyHeld(WPARAM vk, bool down) {
  if (down)
    keyState[vk] |= 0x80;
  else
    keyState[vk] &= 0x7F;
}

// Keeps the key table as the messages taken so far leave it: the key itself,
// the left or right form of Shift, Control and Alt beside the shared one, and
// the mouse buttons.
void NoteKey(const MSG& m) {
  switch (m.message) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
      SetKeyHeld(VK_LBUTTON, m.message == WM_LBUTTONDOWN);
      return;
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
      SetKeyHeld(VK_RBUTTON, m.message == WM_RBUTTONDOWN);
      return;
    case WM_MBUTTONDOWN:
    case WM_MBUTTONUP:
      SetKeyHeld(VK_MBUTTON, m.message == WM_MBUTTONDOWN);
      return;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
    case WM_KEYUP:
    case WM_SYSKEYUP:
      break;
    default:
      return;
  }
  // Keeps the index inside the 256-entry table.
  if (m.wParam > 0xFF) return;
  bool down = m.message == WM_KEYDOWN || m.message == WM_SYSKEYDOWN;
  uint32_t info = static_cast<uint32_t>(m.lParam);
  bool right = (info & (1u << 24)) != 0;  // the extended key: right Control and Alt
  WPARAM vk = m.wParam, left = 0, rightForm = 0;
  if (vk == VK_SHIFT) {
    // Right Shift has no extended bit, so its scan code 0x36 decides the side instead.
    right = ((info >> 16) & 0xFF) == 0x36;
    left = VK_LSHIFT;
    rightForm = VK_RSHIFT;
  } else if (vk == VK_CONTROL) {
    left = VK_LCONTROL;
    rightForm = VK_RCONTROL;
  } else if (vk == VK_MENU) {
    left = VK_LMENU;
    rightForm = VK_RMENU;
  }
  if (left == 0) {
    SetKeyHeld(vk, down);
    return;
  }
  SetKeyHeld(right ? rightForm : left, down);
  // The shared key stays held while either side is. Example: with both Shifts down, releasing the
  // left one leaves VK_SHIFT held.
  SetKeyHeld(vk, ((keyState[left] | keyState[rightForm]) & 0x80) != 0);
}

}  // namespace

// ---------------------------------------------------------------- message sources

namespace {

// Filled from the front; polling stops at the first empty slot. Atomic so pollers need not take
// the add mutex.
std::atomic<void (*)()> messageSources[8];

void PollMessageSources() {
  for (auto& source : messageSources) {
    void (*poll)() = source.load();
    if (poll == nullptr) break;
    poll();
  }
}

}  // namespace

// A poller already present is not added twice; with all eight slots taken, a further one is not
// added.
void AddMessageSource(void (*poll)()) {
  static std::mutex addMutex;
  std::lock_guard<std::mutex> lock(addMutex);
  for (auto& source : messageSources) {
    void (*present)() = source.load();
    if (present == poll) return;
    if (present == nullptr) {
      source.store(poll);
      return;
    }
  }
}

// ---------------------------------------------------------------- classes and windows

ATOM RegisterClassExA(const WNDCLASSEXA* wc) {
  if (wc == nullptr || wc->cbSize != sizeof(WNDCLASSEXA) || wc->lpszClassName == nullptr ||
      wc->lpfnWndProc == nullptr || wc->lpszClassName[0] == '\0') {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::lock_guard<std::mutex> lock(registryMutex);
  if (FindClassLocked(wc->lpszClassName) != nullptr) {
    SetLastError(ERROR_CLASS_ALREADY_EXISTS);
    return 0;
  }
  classes.push_back(ClassEntry{wc->lpszClassName, wc->lpfnWndProc, wc->style, wc->hIcon, wc->hCursor,
                               wc->hbrBackground});
  return static_cast<ATOM>(0xC000 + classes.size());
}

// Refuses without setting an error while any live window uses the class.
BOOL UnregisterClassA(LPCSTR className, HINSTANCE) {
  if (className == nullptr) return FALSE;
  std::lock_guard<std::mutex> lock(registryMutex);
  for (HWND w : windows)
    if (CaseEqual(w->className, className)) return FALSE;
  for (auto it = classes.begin(); it != classes.end(); ++it) {
    if (CaseEqual(it->name, className)) {
      classes.erase(it);
      return TRUE;
    }
  }
  SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
  return FALSE;
}

// Only the icon can change, and it lives in the class, so every window of the class sees the new
// one.
LONG_PTR SetClassLongPtrA(HWND window, int index, LONG_PTR value) {
  std::lock_guard<std::mutex> lock(registryMutex);
  if (!IsLiveLocked(window) || index != GCLP_HICON) return 0;
  ClassEntry* c = FindClassLocked(window->className.c_str());
  if (c == nullptr) return 0;
  LONG_PTR old = reinterpret_cast<LONG_PTR>(c->icon);
  c->icon = reinterpret_cast<HICON>(value);
  return old;
}

HWND CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y,
                     int width, int height, HWND, HMENU, HINSTANCE, LPVOID) {
  if (className == nullptr) return nullptr;
  // A child window shows nothing of its own here: it has no SDL window and
  // only receives messages, so any thread can make one.
  bool child = (style & WS_CHILD) != 0;
  // A top-level window needs the video thread; EnsureVideo makes the first caller that thread.
  if (!child && (!EnsureVideo() || GetCurrentThreadId() != videoThread)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto* w = new HWND__();
  {
    std::lock_guard<std::mutex> lock(registryMutex);
    ClassEntry* c = FindClassLocked(className);
    if (c == nullptr) {
      delete w;
      SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
      return nullptr;
    }
    w->className = c->name;
    w->proc = c->proc;
  }
  w->text = windowName != nullptr ? windowName : "";
  // WS_VISIBLE is held back so that the ShowWindow at the end does a real show: invalidation and
  // first activation.
  w->style = style & ~WS_VISIBLE;
  w->exStyle = exStyle;
  w->acceptFiles = (exStyle & WS_EX_ACCEPTFILES) != 0;
  // Negative sizes become zero.
  w->rect = RECT{x, y, x + std::max(width, 0), y + std::max(height, 0)};
  w->thread = GetCurrentThreadId();
  if (!child) {
    RECT c = ClientOnScreen(w);
    Uint32 flags = SDL_WINDOW_HIDDEN;
    if ((style & WS_CAPTION) != WS_CAPTION) flags |= SDL_WINDOW_BORDERLESS;
    if (exStyle & WS_EX_TOPMOST) flags |= SDL_WINDOW_ALWAYS_ON_TOP;
    // An OpenGL window where the display offers OpenGL and the Direct3D
    // device would draw with it, so that the device can draw into it; a
    // plain one elsewhere.
    auto create = [&](Uint32 f) {
      return SDL_CreateWindow(ToUtf8(w->text).c_str(), c.left, c.top, std::max<LONG>(1, c.right - c.left),
                              std::max<LONG>(1, c.bottom - c.top), f);
    };
    // OpenGL first when the Direct3D side wants it, then a plain window if that creation fails.
    if (D3D9WindowTakesOpenGL()) w->sdl = create(flags | SDL_WINDOW_OPENGL);
    if (w->sdl == nullptr) w->sdl = create(flags);
    if (w->sdl == nullptr) {
      fprintf(stderr, "SDL window: %s\n", SDL_GetError());
      delete w;
      return nullptr;
    }
    w->sdlId = SDL_GetWindowID(w->sdl);
    // Fails, leaving -1, when another window of this class, here or in another process, already
    // holds the name.
    w->scopeSocket = BindScopeSocket(w->className);
    // The window is created hidden and goes full screen at once if its client fits the accepted
    // mode.
    TakeFullScreen(w, c);
  }
  {
    std::lock_guard<std::mutex> lock(registryMutex);
    // Registered only now, once any SDL window exists, so WM_CREATE sees a live handle.
    windows.push_back(w);
  }
  // Every top-level window starts SDL text input, so TEXTINPUT and TEXTEDITING events arrive.
  if (!child) SDL_StartTextInput();
  SendMessageA(w, WM_CREATE, 0, 0);
  // The procedure may destroy the window during WM_CREATE; then creation reports null.
  if (!IsLive(w)) return nullptr;
  if (style & WS_VISIBLE) ShowWindow(w, SW_SHOW);
  return w;
}

// Only the creating thread may destroy a window. WM_DESTROY comes first, while the handle is still
// live, so the procedure can still use it.
BOOL DestroyWindow(HWND window) {
  if (!IsLive(window) || window->thread != GetCurrentThreadId()) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  SendMessageA(window, WM_DESTROY, 0, 0);
  {
    std::lock_guard<std::mutex> lock(registryMutex);
    auto it = std::find(windows.begin(), windows.end(), window);
    if (it == windows.end()) return TRUE;  // destroyed again from its own WM_DESTROY
    windows.erase(it);
    // Its timers and queued messages go with it; queued drop handles are deleted because no one
    // will call DragFinish on them.
    timers.erase(std::remove_if(timers.begin(), timers.end(), [&](const TimerEntry& t) { return t.window == window; }),
                 timers.end());
    auto q = queues.find(window->thread);
    if (q != queues.end()) {
      auto& messages = q->second.messages;
      for (auto m = messages.begin(); m != messages.end();) {
        if (m->hwnd == window) {
          if (m->message == WM_DROPFILES) delete reinterpret_cast<HDROP>(m->wParam);
          m = messages.erase(m);
        } else {
          ++m;
        }
      }
    }
  }
  // Cleared so that later activation and cursor queries never touch the freed window.
  if (activeWindow == window) activeWindow = nullptr;
  if (mouseWindow == window) mouseWindow = nullptr;
  ImeForgetWindow(window);
  if (window->scopeSocket >= 0) close(window->scopeSocket);
  DropShadow(window);
  if (window->sdl != nullptr) SDL_DestroyWindow(window->sdl);
  delete window;
  return TRUE;
}

BOOL IsWindow(HWND window) { return IsLive(window) ? TRUE : FALSE; }

// A static object never registered, so IsWindow and every liveness check refuse it.
HWND GetDesktopWindow() {
  static HWND__ desktop;
  return &desktop;
}

// The class compares case-insensitively, the title exactly. Other processes are asked only for a
// search by class alone.
HWND FindWindowA(LPCSTR className, LPCSTR windowName) {
  {
    std::lock_guard<std::mutex> lock(registryMutex);
    for (HWND w : windows) {
      if (className != nullptr && !CaseEqual(w->className, className)) continue;
      if (windowName != nullptr && w->text != windowName) continue;
      return w;
    }
  }
  if (className != nullptr && windowName == nullptr && ExistsElsewhere(className)) return &foreignWindow;
  return nullptr;
}

// Returns whether the window was visible before.
BOOL ShowWindow(HWND window, int command) {
  if (!IsLive(window)) return FALSE;
  BOOL wasVisible = (window->style & WS_VISIBLE) ? TRUE : FALSE;
  switch (command) {
    case SW_HIDE:
      SDL_HideWindow(window->sdl);
      window->style &= ~WS_VISIBLE;
      Deactivate(window);
      break;
    case SW_MINIMIZE:
      SDL_MinimizeWindow(window->sdl);
      window->style |= WS_VISIBLE;
      if (!window->minimized) {
        window->minimized = true;
        window->style |= WS_MINIMIZE;
        SendMessageA(window, WM_SIZE, SIZE_MINIMIZED, 0);
      }
      Deactivate(window);
      break;
    default: {  // SW_SHOW, SW_SHOWNORMAL, SW_RESTORE
      SDL_ShowWindow(window->sdl);
      window->style |= WS_VISIBLE;
      if (window->minimized) {
        SDL_RestoreWindow(window->sdl);
        window->minimized = false;
        window->style &= ~WS_MINIMIZE;
        SendMessageA(window, WM_SIZE, SIZE_RESTORED, ClientSizeParam(window));
      }
      if (!wasVisible) InvalidateRect(window, nullptr, TRUE);
      // Later plain shows do not take activation from another window.
      if (!window->shownOnce || command == SW_RESTORE) Activate(window);
      window->shownOnce = true;
      break;
    }
  }
  return wasVisible;
}

// WM_PAINT is sent synchronously, bypassing the queue, only when something is invalid and the
// window is visible.
BOOL UpdateWindow(HWND window) {
  if (!IsLive(window)) return FALSE;
  if (window->invalid && (window->style & WS_VISIBLE)) SendMessageA(window, WM_PAINT, 0, 0);
  return TRUE;
}

// The erase flag is ignored; BeginPaint always reports fErase TRUE. Example: invalid {0, 0, 10,
// 10} plus {5, 5, 20, 30} leaves {0, 0, 20, 30}; a null rectangle adds the whole client.
BOOL InvalidateRect(HWND window, const RECT* rect, BOOL) {
  if (!IsLive(window)) return FALSE;
  RECT c = ClientOnScreen(window);
  RECT whole{0, 0, c.right - c.left, c.bottom - c.top};
  RECT add = rect != nullptr ? *rect : whole;
  if (!window->invalid) {
    window->updateRect = add;
  } else {
    window->updateRect.left = std::min(window->updateRect.left, add.left);
    window->updateRect.top = std::min(window->updateRect.top, add.top);
    window->updateRect.right = std::max(window->updateRect.right, add.right);
    window->updateRect.bottom = std::max(window->updateRect.bottom, add.bottom);
  }
  window->invalid = true;
  return TRUE;
}

BOOL IsIconic(HWND window) { return IsLive(window) && window->minimized ? TRUE : FALSE; }

BOOL IsWindowVisible(HWND window) {
  return IsLive(window) && (window->style & WS_VISIBLE) ? TRUE : FALSE;
}

BOOL SetWindowTextA(HWND window, LPCSTR text) {
  if (!IsLive(window)) return FALSE;
  window->text = text != nullptr ? text : "";
  SDL_SetWindowTitle(window->sdl, ToUtf8(window->text).c_str());
  return TRUE;
}

int GetWindowTextA(HWND window, LPSTR buffer, int size) {
  if (!IsLive(window) || buffer == nullptr || size <= 0) return 0;
  // Cuts at size - 1 bytes, which can split a double-byte character; returns the bytes copied.
  size_t n = std::min(window->text.size(), static_cast<size_t>(size - 1));
  memcpy(buffer, window->text.data(), n);
  buffer[n] = '\0';
  return static_cast<int>(n);
}

// Only the style and extended style are kept; any other index reads 0.
LONG GetWindowLongA(HWND window, int index) {
  if (!IsLive(window)) return 0;
  if (index == GWL_STYLE) return static_cast<LONG>(window->style);
  if (index == GWL_EXSTYLE) return static_cast<LONG>(window->exStyle);
  return 0;
}

LONG SetWindowLongA(HWND window, int index, LONG value) {
  if (!IsLive(window)) return 0;
  LONG old = GetWindowLongA(window, index);
  if (index == GWL_STYLE) {
    window->style = static_cast<DWORD>(value);
    // The minimized bit is kept whatever the new style says, since it tracks the SDL window's
    // state.
    if (window->minimized) window->style |= WS_MINIMIZE;
    // A new style can change the border and whether the window fits full screen, so the SDL window
    // is placed again.
    PlaceSdlWindow(window);
  } else if (index == GWL_EXSTYLE) {
    window->exStyle = static_cast<DWORD>(value);
    window->acceptFiles = (window->exStyle & WS_EX_ACCEPTFILES) != 0;
    PlaceSdlWindow(window);
  }
  return old;
}

BOOL SetWindowPos(HWND window, HWND insertAfter, int x, int y, int width, int height, UINT flags) {
  if (!IsLive(window)) return FALSE;
  RECT old = window->rect;
  RECT& r = window->rect;
  // A move shifts right and bottom too, keeping the size for the size step below.
  if (!(flags & SWP_NOMOVE)) {
    r.right += x - r.left;
    r.bottom += y - r.top;
    r.left = x;
    r.top = y;
  }
  if (!(flags & SWP_NOSIZE)) {
    r.right = r.left + std::max(width, 0);
    r.bottom = r.top + std::max(height, 0);
  }
  // Only HWND_TOPMOST and HWND_NOTOPMOST change anything; other insert-after handles are ignored.
  if (!(flags & SWP_NOZORDER)) {
    if (insertAfter == HWND_TOPMOST) {
      window->exStyle |= WS_EX_TOPMOST;
      SDL_SetWindowAlwaysOnTop(window->sdl, SDL_TRUE);
    } else if (insertAfter == HWND_NOTOPMOST) {
      window->exStyle &= ~WS_EX_TOPMOST;
      SDL_SetWindowAlwaysOnTop(window->sdl, SDL_FALSE);
    }
  }
  PlaceSdlWindow(window);
  bool moved = old.left != r.left || old.top != r.top;
  bool sized = old.right - old.left != r.right - r.left || old.bottom - old.top != r.bottom - r.top;
  // The procedures may destroy the window during WM_MOVE, hence the liveness checks before the
  // later steps.
  if (sized) InvalidateRect(window, nullptr, TRUE);
  if (moved) SendMessageA(window, WM_MOVE, 0, ClientOriginParam(window));
  if (sized && IsLive(window)) SendMessageA(window, WM_SIZE, SIZE_RESTORED, ClientSizeParam(window));
  if ((flags & SWP_SHOWWINDOW) && IsLive(window)) ShowWindow(window, SW_SHOW);
  return TRUE;
}

BOOL GetWindowRect(HWND window, RECT* rect) {
  if (!IsLive(window) || rect == nullptr) return FALSE;
  *rect = window->rect;
  return TRUE;
}

BOOL GetClientRect(HWND window, RECT* rect) {
  if (!IsLive(window) || rect == nullptr) return FALSE;
  RECT c = ClientOnScreen(window);
  *rect = RECT{0, 0, c.right - c.left, c.bottom - c.top};
  return TRUE;
}

BOOL ClientToScreen(HWND window, POINT* point) {
  if (!IsLive(window) || point == nullptr) return FALSE;
  RECT c = ClientOnScreen(window);
  point->x += c.left;
  point->y += c.top;
  return TRUE;
}

// The inverse of ClientOnScreen with the same insets; the menu flag is ignored. Example: {0, 0,
// 640, 480} with WS_OVERLAPPEDWINDOW becomes {-4, -24, 644, 484}.
BOOL AdjustWindowRectEx(RECT* rect, DWORD style, BOOL, DWORD exStyle) {
  if (rect == nullptr) return FALSE;
  RECT in = FrameInsets(style, exStyle);
  rect->left -= in.left;
  rect->top -= in.top;
  rect->right += in.right;
  rect->bottom += in.bottom;
  return TRUE;
}

BOOL BringWindowToTop(HWND window) {
  if (!IsLive(window)) return FALSE;
  SDL_RaiseWindow(window->sdl);
  return TRUE;
}

// A dead handle changes nothing, but the previous window is still returned.
HWND SetActiveWindow(HWND window) {
  HWND previous = activeWindow;
  if (IsLive(window)) Activate(window);
  return previous;
}

HWND GetForegroundWindow() { return activeWindow; }

BOOL SetForegroundWindow(HWND window) {
  if (!IsLive(window)) return FALSE;
  SDL_RaiseWindow(window->sdl);
  Activate(window);
  return TRUE;
}

DWORD GetWindowThreadProcessId(HWND window, DWORD* processId) {
  if (!IsLive(window)) return 0;
  if (processId != nullptr) *processId = static_cast<DWORD>(getpid());
  return window->thread;
}

// Input is already shared by all threads here.
BOOL AttachThreadInput(DWORD, DWORD, BOOL) { return TRUE; }

// ---------------------------------------------------------------- messages

BOOL PeekMessageA(MSG* msg, HWND window, UINT filterMin, UINT filterMax, UINT removeFlags) {
  if (msg == nullptr) return FALSE;
  PumpSdlEvents();
  PollMessageSources();
  DWORD thread = GetCurrentThreadId();
  {
    std::lock_guard<std::mutex> lock(registryMutex);
    ThreadQueue& q = queues[thread];
    for (auto it = q.messages.begin(); it != q.messages.end(); ++it) {
      if (!Matches(*it, window, filterMin, filterMax)) continue;
      *msg = *it;
      if (removeFlags & PM_REMOVE) {
        q.messages.erase(it);
        // The key table follows only removed messages, so a peek without PM_REMOVE leaves it
        // unchanged.
        NoteKey(*msg);
      }
      return TRUE;
    }
    // WM_QUIT goes only to a peek with no window filter whose range includes it.
    bool quitWanted = window == nullptr && ((filterMin == 0 && filterMax == 0) ||
                                            (WM_QUIT >= filterMin && WM_QUIT <= filterMax));
    if (q.quitPosted && quitWanted) {
      int code = q.quitCode;
      if (removeFlags & PM_REMOVE) q.quitPosted = false;
      msg->hwnd = nullptr;
      msg->message = WM_QUIT;
      msg->wParam = static_cast<WPARAM>(code);
      msg->lParam = 0;
      msg->time = timeGetTime();
      msg->pt = POINT{};
      return TRUE;
    }
  }
  // WM_PAINT is never removed: it keeps coming until BeginPaint, directly or through
  // DefWindowProcA, clears `invalid`.
  HWND paint = nullptr;
  {
    std::lock_guard<std::mutex> lock(registryMutex);
    for (HWND w : windows)
      if (w->thread == thread && w->invalid && (w->style & WS_VISIBLE) &&
          (window == nullptr || w == window)) {
        paint = w;
        break;
      }
  }
  if (paint != nullptr && Matches(MSG{paint, WM_PAINT, 0, 0, 0, {}}, window, filterMin, filterMax)) {
    FillMessage(msg, paint, WM_PAINT, 0, 0);
    return TRUE;
  }
  // Example of the wrapped compare: due 0xFFFFFFF0 and now 0x10 give a difference of 0x20, not
  // negative, so the timer is due.
  const DWORD now = timeGetTime();
  std::lock_guard<std::mutex> lock(registryMutex);
  for (TimerEntry& t : timers) {
    if (t.window->thread != thread || static_cast<int32_t>(now - t.due) < 0 ||
        !Matches(MSG{t.window, WM_TIMER, 0, 0, 0, {}}, window, filterMin, filterMax))
      continue;
    msg->hwnd = t.window;
    msg->message = WM_TIMER;
    msg->wParam = t.id;
    // The timer procedure rides in lParam, as in Win32, so DispatchMessageA can call it.
    msg->lParam = reinterpret_cast<LPARAM>(t.proc);
    msg->time = now;
    msg->pt = POINT{};
    // The next due time counts from now, so missed periods never pile up; a peek without removal
    // leaves the timer due.
    if (removeFlags & PM_REMOVE) t.due = now + t.elapse;
    return TRUE;
  }
  return FALSE;
}

// Makes only control characters; printable ones come from SDL text input. Example: Ctrl+C gives 3,
// Enter gives 13, or 10 with Control held.
BOOL TranslateMessage(const MSG* msg) {
  if (msg == nullptr || (msg->message != WM_KEYDOWN && msg->message != WM_SYSKEYDOWN)) return FALSE;
  bool control = (keyState[VK_CONTROL] & 0x80) != 0;
  WPARAM vk = msg->wParam;
  int code = 0;
  if (vk == VK_BACK)
    code = 8;
  else if (vk == VK_TAB)
    code = 9;
  else if (vk == VK_RETURN)
    code = control ? 10 : 13;
  else if (vk == VK_ESCAPE)
    code = 27;
  else if (control && vk >= 'A' && vk <= 'Z')
    code = static_cast<int>(vk - 'A' + 1);
  if (code == 0) return FALSE;
  MSG ch = *msg;
  ch.message = msg->message == WM_SYSKEYDOWN ? WM_SYSCHAR : WM_CHAR;
  ch.wParam = static_cast<WPARAM>(code);
  std::lock_guard<std::mutex> lock(registryMutex);
  // Put at the front so the character is the very next message, before other queued input.
  queues[GetCurrentThreadId()].messages.push_front(ch);  // the character comes next
  return TRUE;
}

LRESULT DispatchMessageA(const MSG* msg) {
  if (msg == nullptr || msg->hwnd == nullptr || !IsLive(msg->hwnd)) return 0;
  // A timer procedure receives timeGetTime as its fourth argument, and the window procedure then
  // never sees the message.
  if (msg->message == WM_TIMER && msg->lParam != 0) {
    reinterpret_cast<TIMERPROC>(msg->lParam)(msg->hwnd, WM_TIMER, msg->wParam, timeGetTime());
    return 0;
  }
  return msg->hwnd->proc(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

// A null window posts a thread message to the caller's own queue.
BOOL PostMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  MSG m;
  FillMessage(&m, window, message, wParam, lParam);
  std::lock_guard<std::mutex> lock(registryMutex);
  DWORD thread = GetCurrentThreadId();
  if (window != nullptr) {
    if (!IsLiveLocked(window)) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return FALSE;
    }
    thread = window->thread;
  }
  queues[thread].messages.push_back(m);
  return TRUE;
}

// Another thread's window gets the message posted instead and the caller receives 0 at once;
// nothing waits for the procedure.
LRESULT SendMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (!IsLive(window)) return 0;
  if (window->thread != GetCurrentThreadId()) {
    PostMessageA(window, message, wParam, lParam);
    return 0;
  }
  return window->proc(window, message, wParam, lParam);
}

void PostQuitMessage(int exitCode) {
  std::lock_guard<std::mutex> lock(registryMutex);
  ThreadQueue& q = queues[GetCurrentThreadId()];
  q.quitPosted = true;
  q.quitCode = exitCode;
}

// The defaults chain: SC_CLOSE sends WM_CLOSE, which destroys the window; WM_PAINT validates
// through BeginPaint and EndPaint; WM_SETCURSOR sets the class cursor in the client area.
LRESULT DefWindowProcA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CLOSE:
      DestroyWindow(window);
      return 0;
    case WM_SYSCOMMAND:
      if ((wParam & 0xFFF0) == SC_CLOSE) SendMessageA(window, WM_CLOSE, 0, 0);
      if ((wParam & 0xFFF0) == SC_MINIMIZE) ShowWindow(window, SW_MINIMIZE);
      return 0;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      BeginPaint(window, &ps);
      EndPaint(window, &ps);
      return 0;
    }
    case WM_SETCURSOR: {
      if (LOWORD(static_cast<uintptr_t>(lParam)) != HTCLIENT) return FALSE;
      HCURSOR cursor = nullptr;
      {
        std::lock_guard<std::mutex> lock(registryMutex);
        if (!IsLiveLocked(window)) return FALSE;
        ClassEntry* c = FindClassLocked(window->className.c_str());
        if (c != nullptr) cursor = c->cursor;
      }
      if (cursor == nullptr) return FALSE;
      SetCursor(cursor);
      return TRUE;
    }
    case WM_NCHITTEST:
      return HTCLIENT;
    default:
      return 0;
  }
}

// Id 0 is refused, so no ids are generated. Setting an existing window and id again replaces its
// period, procedure and due time; the first WM_TIMER comes `elapse` ms after the call.
UINT_PTR SetTimer(HWND window, UINT_PTR id, UINT elapse, TIMERPROC proc) {
  std::lock_guard<std::mutex> lock(registryMutex);
  if (!IsLiveLocked(window) || id == 0) return 0;
  const DWORD due = timeGetTime() + elapse;
  for (TimerEntry& t : timers) {
    if (t.window == window && t.id == id) {
      t = {window, id, elapse, proc, due};
      return id;
    }
  }
  timers.push_back({window, id, elapse, proc, due});
  return id;
}

BOOL KillTimer(HWND window, UINT_PTR id) {
  std::lock_guard<std::mutex> lock(registryMutex);
  for (auto it = timers.begin(); it != timers.end(); ++it) {
    if (it->window == window && it->id == id) {
      timers.erase(it);
      return TRUE;
    }
  }
  return FALSE;
}

// ---------------------------------------------------------------- painting and the screen

// A refused call leaves the structure cleared too (no device context in it),
// so that an EndPaint after it refuses as well.
HDC BeginPaint(HWND window, PAINTSTRUCT* paint) {
  if (paint == nullptr) return nullptr;
  memset(paint, 0, sizeof *paint);
  if (!IsLive(window)) return nullptr;
  paint->hdc = new HDC__{window};
  windowDcs.insert(paint->hdc);
  paint->fErase = TRUE;
  // rcPaint is the accumulated update rectangle, and stays all zero for a window that was not
  // invalid.
  if (window->invalid) paint->rcPaint = window->updateRect;
  window->invalid = false;
  return paint->hdc;
}

// Only contexts made here are deleted; the screen's is refused.
BOOL EndPaint(HWND, const PAINTSTRUCT* paint) {
  if (paint == nullptr || paint->hdc == nullptr || paint->hdc == &screenDc) return FALSE;
  windowDcs.erase(paint->hdc);
  delete paint->hdc;
  return TRUE;
}

HDC GetDC(HWND window) {
  if (window == nullptr) return &screenDc;
  if (!IsLive(window)) return nullptr;
  HDC dc = new HDC__{window};
  windowDcs.insert(dc);
  return dc;
}

// Only listed contexts are deleted, so releasing one a second time returns 1 without a second
// delete.
int ReleaseDC(HWND, HDC dc) {
  if (dc == nullptr) return 0;
  if (dc != &screenDc && windowDcs.erase(dc) != 0) delete dc;
  return 1;
}

// Every answer comes from display 0's desktop mode, whichever context is passed.
int GetDeviceCaps(HDC dc, int index) {
  if (dc == nullptr || !EnsureVideo()) return 0;
  SDL_DisplayMode mode{};
  if (SDL_GetDesktopDisplayMode(0, &mode) != 0) return 0;
  switch (index) {
    case BITSPIXEL: {
      if (desktopBitsOverride != 0) return desktopBitsOverride;
      // Example: a depth-24 desktop stored at 4 bytes a pixel reports 32.
      int bytes = SDL_BYTESPERPIXEL(mode.format);  // X11's depth 24 is 32 bits a pixel
      return bytes > 0 ? bytes * 8 : 32;
    }
    case PLANES:
      return 1;
    case HORZRES:
      return mode.w;
    case VERTRES:
      return mode.h;
    default:
      return 0;
  }
}

HGDIOBJ GetStockObject(int object) {
  if (object < 0 || object >= static_cast<int>(sizeof stockObjects / sizeof stockObjects[0])) return nullptr;
  return &stockObjects[object];
}

// Draws on the window surface itself, whose coordinates are the client's; hollow brushes and the
// screen context succeed without drawing. Only the filled rectangle is pushed to the display.
int FillRect(HDC dc, const RECT* rect, HBRUSH brush) {
  if (dc == nullptr || rect == nullptr || brush == nullptr) return 0;
  if (brush->hollow || dc->window == nullptr) return 1;
  if (!IsLive(dc->window)) return 0;
  SDL_Surface* surface = SDL_GetWindowSurface(dc->window->sdl);
  if (surface == nullptr) return 0;
  SDL_Rect r{rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top};
  if (r.w <= 0 || r.h <= 0) return 1;
  SDL_FillRect(surface, &r, SDL_MapRGB(surface->format, brush->gray, brush->gray, brush->gray));
  SDL_UpdateWindowSurfaceRects(dc->window->sdl, &r, 1);
  return 1;
}

int GetSystemMetrics(int index) {
  if (!EnsureVideo()) return 0;
  SDL_DisplayMode mode{};
  if (SDL_GetDesktopDisplayMode(0, &mode) != 0) return 0;
  if (index == SM_CXSCREEN) return mode.w;
  if (index == SM_CYSCREEN) return mode.h;
  return 0;
}

BOOL SystemParametersInfoA(UINT action, UINT param, void* value, UINT) {
  switch (action) {
    case SPI_SETSCREENSAVEACTIVE:
      screenSaverActive = param != 0 ? TRUE : FALSE;
      if (videoReady) {
        if (screenSaverActive)
          SDL_EnableScreenSaver();
        else
          SDL_DisableScreenSaver();
      }
      return TRUE;
    case SPI_GETSCREENSAVEACTIVE:
      if (value == nullptr) return FALSE;
      *static_cast<BOOL*>(value) = screenSaverActive;
      return TRUE;
    case SPI_GETFOREGROUNDLOCKTIMEOUT:
      if (value == nullptr) return FALSE;
      *static_cast<DWORD*>(value) = foregroundLockTimeout;
      return TRUE;
    case SPI_SETFOREGROUNDLOCKTIMEOUT:
      // The timeout is carried in the pointer value itself, not pointed to.
      foregroundLockTimeout = static_cast<DWORD>(reinterpret_cast<uintptr_t>(value));
      return TRUE;
    default:
      return FALSE;
  }
}

namespace {

struct DisplayMode {
  DWORD width, height, bits, frequency;
  // Two modes match only when size, depth and refresh rate are all equal.
  bool operator==(const DisplayMode&) const = default;
};

// The screens a program may ask for that every display can show: a display
// without one of these modes shows it scaled to the desktop.
constexpr DWORD kScaledModes[][2] = {{640, 480}};
bool offerScaledModes = true;

// Each SDL mode is listed at both 16 and 32 bits, whichever depth the program asks for; identical
// entries, such as one size and rate in several pixel formats, appear once.
std::vector<DisplayMode> NativeDisplayModes() {
  std::vector<DisplayMode> modes;
  if (!EnsureVideo()) return modes;
  const int count = SDL_GetNumDisplayModes(0);
  for (int i = 0; i < count; ++i) {
    SDL_DisplayMode m{};
    if (SDL_GetDisplayMode(0, i, &m) != 0 || m.w <= 0 || m.h <= 0) continue;
    for (DWORD bits : {16u, 32u}) {
      DisplayMode mode{static_cast<DWORD>(m.w), static_cast<DWORD>(m.h), bits, static_cast<DWORD>(m.refresh_rate)};
      if (std::find(modes.begin(), modes.end(), mode) == modes.end()) modes.push_back(mode);
    }
  }
  return modes;
}

bool HasSize(const std::vector<DisplayMode>& modes, DWORD width, DWORD height) {
  for (const DisplayMode& m : modes)
    if (m.width == width && m.height == height) return true;
  return false;
}

// The display's modes, then the scaled screens it lacks (at the desktop's
// refresh rate) where the desktop is at least that large.
std::vector<DisplayMode> ListDisplayModes() {
  std::vector<DisplayMode> modes = NativeDisplayModes();
  SDL_DisplayMode desktop{};
  if (!offerScaledModes || modes.empty() || SDL_GetDesktopDisplayMode(0, &desktop) != 0) return modes;
  for (const auto& size : kScaledModes) {
    if (HasSize(modes, size[0], size[1]) || static_cast<DWORD>(desktop.w) < size[0] ||
        static_cast<DWORD>(desktop.h) < size[1])
      continue;
    for (DWORD bits : {16u, 32u})
      modes.push_back({size[0], size[1], bits, static_cast<DWORD>(desktop.refresh_rate)});
  }
  return modes;
}

void FillDevMode(DEVMODEA* out, const DisplayMode& mode) {
  memset(out, 0, sizeof *out);
  out->dmSize = sizeof *out;
  out->dmFields = DM_BITSPERPEL | DM_PELSWIDTH | DM_PELSHEIGHT | DM_DISPLAYFREQUENCY;
  out->dmBitsPerPel = mode.bits;
  out->dmPelsWidth = mode.width;
  out->dmPelsHeight = mode.height;
  out->dmDisplayFrequency = mode.frequency;
}

}  // namespace

// Indices run over ListDisplayModes, rebuilt on each call; ENUM_CURRENT_SETTINGS reports the
// desktop with GetDeviceCaps's depth.
BOOL EnumDisplaySettingsA(LPCSTR, DWORD index, DEVMODEA* mode) {
  if (mode == nullptr) return FALSE;
  if (index == ENUM_CURRENT_SETTINGS) {
    SDL_DisplayMode m{};
    if (!EnsureVideo() || SDL_GetDesktopDisplayMode(0, &m) != 0) return FALSE;
    FillDevMode(mode, {static_cast<DWORD>(m.w), static_cast<DWORD>(m.h),
                       static_cast<DWORD>(GetDeviceCaps(&screenDc, BITSPIXEL)), static_cast<DWORD>(m.refresh_rate)});
    return TRUE;
  }
  const std::vector<DisplayMode> modes = ListDisplayModes();
  if (index >= modes.size()) return FALSE;
  FillDevMode(mode, modes[index]);
  return TRUE;
}

// The flags are ignored. A null mode returns to the desktop; otherwise the first listed mode
// matching every field the caller set is accepted, fields not set matching anything. Nothing
// changes mode here: the windows are placed again, and the mode takes effect for a window whose
// client fits it.
LONG ChangeDisplaySettingsA(DEVMODEA* mode, DWORD) {
  if (mode == nullptr) {
    // Back to the desktop: full-screen windows become windows again.
    fullScreen = FullScreenMode{};
    displayModeNote.clear();
    for (HWND w : LiveTopWindows())
      if ((SDL_GetWindowFlags(w->sdl) & SDL_WINDOW_FULLSCREEN) != 0) PlaceSdlWindow(w);
    return DISP_CHANGE_SUCCESSFUL;
  }
  const std::vector<DisplayMode> native = NativeDisplayModes();
  for (const DisplayMode& m : ListDisplayModes()) {
    if (((mode->dmFields & DM_PELSWIDTH) == 0 || mode->dmPelsWidth == m.width) &&
        ((mode->dmFields & DM_PELSHEIGHT) == 0 || mode->dmPelsHeight == m.height) &&
        ((mode->dmFields & DM_BITSPERPEL) == 0 || mode->dmBitsPerPel == m.bits) &&
        ((mode->dmFields & DM_DISPLAYFREQUENCY) == 0 || mode->dmDisplayFrequency == m.frequency)) {
      fullScreen.width = static_cast<int>(m.width);
      fullScreen.height = static_cast<int>(m.height);
      fullScreen.scaled = !HasSize(native, m.width, m.height);
      char note[160];
      if (fullScreen.scaled) {
        SDL_DisplayMode desktop{};
        SDL_GetDesktopDisplayMode(0, &desktop);
        // Example: 640 by 480 on a 1920 by 1080 desktop gives scale min(3, 2.25) = 2.25, shown as
        // 1440 by 1080.
        double scale = std::min(static_cast<double>(desktop.w) / m.width, static_cast<double>(desktop.h) / m.height);
        snprintf(note, sizeof note,
                 "フルスクリーン: 表示モード %u x %u がないため デスクトップ %d x %d に縦横比を保って拡大します (%d x %d)",
                 static_cast<unsigned>(m.width), static_cast<unsigned>(m.height), desktop.w, desktop.h,
                 static_cast<int>(m.width * scale), static_cast<int>(m.height * scale));
      } else {
        snprintf(note, sizeof note, "フルスクリーン: 表示モード %u x %u を使います", static_cast<unsigned>(m.width),
                 static_cast<unsigned>(m.height));
      }
      displayModeNote = note;
      OutputDebugStringA((displayModeNote + "\n").c_str());
      // Re-placing every window lets a window that already fits the new mode go full screen at
      // once.
      for (HWND w : LiveTopWindows()) PlaceSdlWindow(w);
      return DISP_CHANGE_SUCCESSFUL;
    }
  }
  return DISP_CHANGE_BADMODE;
}

const char* PlatformDisplayModeNote() { return displayModeNote.empty() ? nullptr : displayModeNote.c_str(); }

// ---------------------------------------------------------------- cursor, icons

HICON LoadIconA(HINSTANCE, LPCSTR name) {
  // Map nodes never move, so each id keeps one stable handle.
  static std::map<uintptr_t, HICON__> icons;
  uintptr_t id = reinterpret_cast<uintptr_t>(name);
  if (id > 0xFFFF) return nullptr;  // only resource numbers exist here
  auto it = icons.emplace(id, HICON__{static_cast<int>(id)}).first;
  return &it->second;
}

HCURSOR LoadCursorA(HINSTANCE, LPCSTR name) {
  // Only the arrow exists; other cursors load as null, which hides the cursor once set.
  return reinterpret_cast<uintptr_t>(name) == IDC_ARROW ? &arrowCursor : nullptr;
}

int ShowCursor(BOOL show) {
  cursorCount += show ? 1 : -1;
  ApplyCursor();
  return cursorCount;
}

HCURSOR SetCursor(HCURSOR cursor) {
  HCURSOR old = currentCursor;
  currentCursor = cursor;
  ApplyCursor();
  return old;
}

// The client position of the last mouse event, converted to screen coordinates; 0, 0 before any
// mouse event.
BOOL GetCursorPos(POINT* point) {
  if (point == nullptr) return FALSE;
  *point = POINT{};
  if (mouseWindow != nullptr && IsLive(mouseWindow)) {
    *point = mouseWindow->mouse;
    ClientToScreen(mouseWindow, point);
  }
  return TRUE;
}

// ---------------------------------------------------------------- keyboard state

BOOL GetKeyboardState(BYTE state[256]) {
  if (state == nullptr) return FALSE;
  memcpy(state, keyState, sizeof keyState);
  return TRUE;
}

// ---------------------------------------------------------------- input devices

void PumpInputEvents() { PumpSdlEvents(); }

void ReadDeviceKeys(uint8_t out[256]) { memcpy(out, deviceKeys, sizeof deviceKeys); }

static int32_t ClampToInt32(int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

// The motion sums are handed out and reset, so each read returns the motion since the previous
// one; the buttons are copied, not reset.
void ReadDeviceMouse(int32_t* dx, int32_t* dy, int32_t* wheel, uint8_t buttons[8]) {
  *dx = ClampToInt32(deviceMouseDx);
  *dy = ClampToInt32(deviceMouseDy);
  *wheel = ClampToInt32(deviceWheel);
  deviceMouseDx = deviceMouseDy = deviceWheel = 0;
  memcpy(buttons, deviceMouseButtons, sizeof deviceMouseButtons);
}

void SetKeyboardNotifyEvent(HANDLE event) { keyboardNotify = event; }

void SetMouseNotifyEvent(HANDLE event) { mouseNotify = event; }

// ---------------------------------------------------------------- IME switch, dropped files

BOOL WINNLSEnableIME(HWND window, BOOL enable) {
  if (!IsLive(window)) return FALSE;
  BOOL old = window->imeEnabled;
  window->imeEnabled = enable;
  return old;
}

void DragAcceptFiles(HWND window, BOOL accept) {
  if (IsLive(window)) window->acceptFiles = accept != FALSE;
}

// Index 0xFFFFFFFF asks for the count, a null buffer for a path's length without the NUL;
// otherwise the path is copied, cut to size - 1 bytes.
UINT DragQueryFileA(HDROP drop, UINT index, LPSTR buffer, UINT size) {
  if (drop == nullptr) return 0;
  if (index == 0xFFFFFFFFu) return static_cast<UINT>(drop->files.size());
  if (index >= drop->files.size()) return 0;
  const std::string& path = drop->files[index];
  if (buffer == nullptr || size == 0) return static_cast<UINT>(path.size());
  size_t n = std::min(path.size(), static_cast<size_t>(size - 1));
  memcpy(buffer, path.data(), n);
  buffer[n] = '\0';
  return static_cast<UINT>(n);
}

void DragFinish(HDROP drop) { delete drop; }

// ---------------------------------------------------------------- clipboard and global memory

HGLOBAL GlobalAlloc(UINT flags, size_t bytes) {
  auto* block = new GlobalBlock();
  block->bytes.assign(bytes, 0);
  (void)flags;  // always zeroed and never moved
  return block;
}

void* GlobalLock(HGLOBAL memory) {
  GlobalBlock* block = AsGlobal(memory);
  if (block == nullptr) return nullptr;
  // An empty block returns the block's own address, so the lock still yields a non-null pointer.
  return block->bytes.empty() ? static_cast<void*>(block) : block->bytes.data();
}

BOOL GlobalUnlock(HGLOBAL memory) { return AsGlobal(memory) != nullptr ? TRUE : FALSE; }

size_t GlobalSize(HGLOBAL memory) {
  GlobalBlock* block = AsGlobal(memory);
  return block != nullptr ? block->bytes.size() : 0;
}

HGLOBAL GlobalFree(HGLOBAL memory) {
  GlobalBlock* block = AsGlobal(memory);
  if (block == nullptr) return memory;
  // The tag is cleared before deletion.
  block->magic = 0;
  delete block;
  return nullptr;
}

// The clipboard needs SDL video, so opening it starts video.
BOOL OpenClipboard(HWND) {
  if (clipboardOpen || !EnsureVideo()) return FALSE;
  clipboardOpen = true;
  return TRUE;
}

BOOL CloseClipboard() {
  if (!clipboardOpen) return FALSE;
  clipboardOpen = false;
  return TRUE;
}

BOOL EmptyClipboard() {
  if (!clipboardOpen) return FALSE;
  SDL_SetClipboardText("");
  return TRUE;
}

BOOL IsClipboardFormatAvailable(UINT format) {
  return format == CF_TEXT && EnsureVideo() && SDL_HasClipboardText() ? TRUE : FALSE;
}

// The text is converted from UTF-8 to Shift-JIS into a block owned here: the next GetClipboardData
// frees the previous one. Text with no Shift-JIS form gives null.
HANDLE GetClipboardData(UINT format) {
  if (!clipboardOpen || format != CF_TEXT || !SDL_HasClipboardText()) return nullptr;
  char* utf8 = SDL_GetClipboardText();
  if (utf8 == nullptr) return nullptr;
  std::string sjis;
  Utf8ToSjis(utf8, sjis);
  SDL_free(utf8);
  if (sjis.empty()) return nullptr;
  if (clipboardData != nullptr) GlobalFree(clipboardData);
  clipboardData = GlobalAlloc(GMEM_MOVEABLE, sjis.size() + 1);
  memcpy(GlobalLock(clipboardData), sjis.c_str(), sjis.size() + 1);
  return clipboardData;
}

// The block's text ends at its first NUL or its end; the block is freed once the text is on the
// clipboard.
HANDLE SetClipboardData(UINT format, HANDLE data) {
  GlobalBlock* block = AsGlobal(data);
  if (!clipboardOpen || format != CF_TEXT || block == nullptr) return nullptr;
  std::string sjis(block->bytes.data(), strnlen(block->bytes.data(), block->bytes.size()));
  SDL_SetClipboardText(ToUtf8(sjis).c_str());
  GlobalFree(data);
  return data;
}

// ---------------------------------------------------------------- message box

namespace {
std::atomic<PlatformMessageBoxHook> messageBoxHook{nullptr};
}  // namespace

void PlatformSetMessageBoxHook(PlatformMessageBoxHook hook) { messageBoxHook.store(hook); }

// The hook, when set, gets the raw Shift-JIS strings and decides the result. Otherwise the text
// always goes to stderr, the dummy and offscreen drivers show no dialog, and the answer is IDOK
// whatever buttons were asked for.
int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
  if (PlatformMessageBoxHook hook = messageBoxHook.load())
    return hook(text != nullptr ? text : "", caption != nullptr ? caption : "", type);
  std::string body = ToUtf8(text != nullptr ? text : "");
  std::string title = ToUtf8(caption != nullptr ? caption : "Error");
  fprintf(stderr, "%s: %s\n", title.c_str(), body.c_str());
  const char* driver = videoReady ? SDL_GetCurrentVideoDriver() : getenv("SDL_VIDEODRIVER");
  if (driver != nullptr && (strcmp(driver, "dummy") == 0 || strcmp(driver, "offscreen") == 0))
    return IDOK;
  Uint32 flags = SDL_MESSAGEBOX_INFORMATION;
  // The icon bits sit in 0xF0 of the type.
  if ((type & 0xF0) == MB_ICONERROR) flags = SDL_MESSAGEBOX_ERROR;
  if ((type & 0xF0) == MB_ICONWARNING) flags = SDL_MESSAGEBOX_WARNING;
  SDL_Window* parent = IsLive(owner) ? owner->sdl : nullptr;
  SDL_ShowSimpleMessageBox(flags, title.c_str(), body.c_str(), parent);
  return IDOK;
}

// ---------------------------------------------------------------- tests only

void PlatformSetWindowScope(const char* scope) { windowScope = scope != nullptr ? scope : ""; }

uint32_t PlatformSdlWindowId(HWND window) { return IsLive(window) ? window->sdlId : 0; }

SDL_Window* PlatformSdlWindow(HWND window) { return IsLive(window) ? window->sdl : nullptr; }

// Video is stopped only when no window exists; the next EnsureVideo starts it again.
bool PlatformRestartVideo() {
  {
    std::lock_guard<std::mutex> lock(registryMutex);
    if (!windows.empty()) return false;
  }
  QuitVideo();
  return true;
}

// A reverse lookup by device code; the first matching row wins, 0 when none does.
int PlatformScancodeOfKeyCode(int keyCode) {
  for (const KeyCode& k : kKeyCodes)
    if (k.dik == keyCode) return k.scancode;
  return 0;
}

void PlatformSetDesktopColorBits(int bits) { desktopBitsOverride = bits; }

void PlatformOfferScaledDisplayModes(bool offer) { offerScaledModes = offer; }

bool PlatformCursorVisible() { return cursorShown; }

// Reads the window surface as displayed, so a scaled window gives the desktop-sized picture, not
// the shadow. The result is 0x00RRGGBB.
uint32_t PlatformWindowPixel(HWND window, int x, int y) {
  if (!IsLive(window) || window->sdl == nullptr) return 0;
  SDL_Surface* surface = SDL_GetWindowSurface(window->sdl);
  if (surface == nullptr || x < 0 || y < 0 || x >= surface->w || y >= surface->h) return 0;
  if (SDL_MUSTLOCK(surface)) SDL_LockSurface(surface);
  const uint8_t* p = static_cast<const uint8_t*>(surface->pixels) + static_cast<int64_t>(y) * surface->pitch +
                     x * surface->format->BytesPerPixel;
  uint32_t value = 0;
  memcpy(&value, p, surface->format->BytesPerPixel);
  if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
  uint8_t r, g, b;
  SDL_GetRGB(value, surface->format, &r, &g, &b);
  return static_cast<uint32_t>(r) << 16 | g << 8 | b;
}

// ---------------------------------------------------------------- window pixels for the GDI blits

namespace {

// The surface that holds a window's client pixels: the window's own, or for
// a scaled full-screen window the shadow of the client area's size.
SDL_Surface* ClientSurface(HWND w) {
  SDL_Surface* surface = SDL_GetWindowSurface(w->sdl);
  if (surface == nullptr || !w->scaled) return surface;
  RECT c = ClientOnScreen(w);
  int width = std::max<LONG>(1, c.right - c.left), height = std::max<LONG>(1, c.bottom - c.top);
  if (w->shadow == nullptr || w->shadow->w != width || w->shadow->h != height ||
      w->shadow->format->format != surface->format->format) {
    if (w->shadow != nullptr) SDL_FreeSurface(w->shadow);
    w->shadow = SDL_CreateRGBSurfaceWithFormat(0, width, height, surface->format->BitsPerPixel, surface->format->format);
    if (w->shadow != nullptr) SDL_FillRect(w->shadow, nullptr, SDL_MapRGB(w->shadow->format, 0, 0, 0));
  }
  return w->shadow;
}

}  // namespace

// Example: a 640 by 480 client on 1920 by 1080 gives scale 2.25, a 1440 by 1080 picture at x 240,
// y 0. Returns false for any window that is not scaled.
bool PlatformScaledRect(SDL_Window* window, int width, int height, SDL_Rect* out) {
  HWND w = nullptr;
  {
    std::lock_guard<std::mutex> lock(registryMutex);
    for (HWND candidate : windows)
      if (candidate->sdl == window) w = candidate;
  }
  if (w == nullptr || !w->scaled) return false;
  RECT c = ClientOnScreen(w);
  double cw = std::max<LONG>(1, c.right - c.left), ch = std::max<LONG>(1, c.bottom - c.top);
  double scale = std::min(width / cw, height / ch);
  out->w = static_cast<int>(cw * scale);
  out->h = static_cast<int>(ch * scale);
  out->x = (width - out->w) / 2;
  out->y = (height - out->h) / 2;
  return true;
}

// Only contexts from GetDC or BeginPaint that are still listed are accepted, and only 16- and
// 32-bit surfaces; a must-lock surface stays locked until PlatformUnlockWindowPixels.
bool PlatformLockWindowPixels(HDC dc, PlatformWindowPixels* out) {
  if (windowDcs.count(dc) == 0 || !IsLive(dc->window) || dc->window->sdl == nullptr) return false;
  SDL_Surface* surface = ClientSurface(dc->window);
  if (surface == nullptr) return false;
  const int bytes = surface->format->BytesPerPixel;
  if (bytes != 2 && bytes != 4) return false;
  if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) return false;
  out->pixels = static_cast<uint8_t*>(surface->pixels);
  out->pitch = surface->pitch;
  out->width = surface->w;
  out->height = surface->h;
  out->bits = bytes * 8;
  out->masks[0] = surface->format->Rmask;
  out->masks[1] = surface->format->Gmask;
  out->masks[2] = surface->format->Bmask;
  return true;
}

// A null `changed` only unlocks: nothing is shown.
void PlatformUnlockWindowPixels(HDC dc, const RECT* changed) {
  SDL_Surface* surface = ClientSurface(dc->window);
  if (surface == nullptr) return;
  if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
  if (changed == nullptr) return;
  if (dc->window->scaled) {
    // The whole client area, scaled into the middle of the desktop with
    // black bars beside or above and below it.
    SDL_Surface* screen = SDL_GetWindowSurface(dc->window->sdl);
    SDL_Rect to;
    if (screen == nullptr || !PlatformScaledRect(dc->window->sdl, screen->w, screen->h, &to)) return;
    // Each change presents the whole scaled frame, clearing the bars to black first.
    SDL_FillRect(screen, nullptr, SDL_MapRGB(screen->format, 0, 0, 0));
    SDL_BlitScaled(surface, nullptr, screen, &to);
    SDL_UpdateWindowSurface(dc->window->sdl);
    return;
  }
  SDL_Rect r{changed->left, changed->top, changed->right - changed->left, changed->bottom - changed->top};
  // An unscaled window pushes only the changed rectangle to the display.
  if (r.w > 0 && r.h > 0) SDL_UpdateWindowSurfaceRects(dc->window->sdl, &r, 1);
}
