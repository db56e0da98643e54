// The message vocabulary between the window system and the viewer: Win32 message
// identifiers, virtual-key codes and the menu's command identifiers. A platform layer
// translates its own events into these before calling viewerWndProc.
#pragma once

#include <cstdint>

// Messages handled by viewerWndProc.
constexpr unsigned VIEWER_WM_CREATE = 0x0001;
constexpr unsigned VIEWER_WM_DESTROY = 0x0002;
constexpr unsigned VIEWER_WM_SIZE = 0x0005;
constexpr unsigned VIEWER_WM_PAINT = 0x000F;
constexpr unsigned VIEWER_WM_KEYDOWN = 0x0100;
constexpr unsigned VIEWER_WM_KEYUP = 0x0101;
constexpr unsigned VIEWER_WM_COMMAND = 0x0111;
constexpr unsigned VIEWER_WM_MOUSEMOVE = 0x0200;
constexpr unsigned VIEWER_WM_LBUTTONDOWN = 0x0201;
constexpr unsigned VIEWER_WM_LBUTTONUP = 0x0202;
constexpr unsigned VIEWER_WM_RBUTTONDOWN = 0x0204;
constexpr unsigned VIEWER_WM_RBUTTONUP = 0x0205;
constexpr unsigned VIEWER_WM_MBUTTONDOWN = 0x0207;
constexpr unsigned VIEWER_WM_MBUTTONUP = 0x0208;
// The wheel: wparam holds the delta, 120 a notch, in its high 16 bits and the key flags
// (VIEWER_MK_*) in its low ones; it steps the focus, with Shift the aperture.
constexpr unsigned VIEWER_WM_MOUSEWHEEL = 0x020A;
constexpr unsigned VIEWER_WM_DROPFILES = 0x0233;   // files dropped: the platform's droppedFiles()
constexpr unsigned VIEWER_NO_MESSAGE = 0xFFFFFFFF; // prev_message before the first one

// Virtual-key codes the viewer acts on.
constexpr unsigned VIEWER_VK_SHIFT = 0x10;
constexpr unsigned VIEWER_VK_ESCAPE = 0x1B;
constexpr unsigned VIEWER_VK_SPACE = 0x20;
constexpr unsigned VIEWER_VK_UP = 0x26;
constexpr unsigned VIEWER_VK_DOWN = 0x28;
constexpr unsigned VIEWER_VK_OEM_4 = 0xDB; // '['
constexpr unsigned VIEWER_VK_OEM_6 = 0xDD; // ']'
// Codes a platform passes on for other keys, which the viewer treats like any key: the
// letters and digits are their own upper-case ASCII codes, F1..F24 follow VIEWER_VK_F1.
constexpr unsigned VIEWER_VK_BACK = 0x08;
constexpr unsigned VIEWER_VK_TAB = 0x09;
constexpr unsigned VIEWER_VK_RETURN = 0x0D;
constexpr unsigned VIEWER_VK_CONTROL = 0x11;
constexpr unsigned VIEWER_VK_MENU = 0x12; // Alt
constexpr unsigned VIEWER_VK_LEFT = 0x25;
constexpr unsigned VIEWER_VK_RIGHT = 0x27;
constexpr unsigned VIEWER_VK_F1 = 0x70;
constexpr unsigned VIEWER_VK_OTHER = 0xFF; // a key with no code of its own here

// Key and button flags in the low word of a mouse message's wparam.
constexpr unsigned VIEWER_MK_LBUTTON = 0x0001;
constexpr unsigned VIEWER_MK_RBUTTON = 0x0002;
constexpr unsigned VIEWER_MK_SHIFT = 0x0004;
constexpr unsigned VIEWER_MK_CONTROL = 0x0008;
constexpr unsigned VIEWER_MK_MBUTTON = 0x0010;
// Wheel delta of one notch.
constexpr int VIEWER_WHEEL_DELTA = 120;

// Menu command identifiers (the wparam of a command message).
constexpr int CMD_OPEN_DRAGON = 40017; // "Abrir Dragão": app.lif
constexpr int CMD_OPEN_BODY = 40015;   // "Abrir Corpo Humano": app2.lif
constexpr int CMD_OPEN_LION = 40016;   // "Abrir Leão (4x2 Planos)": app3.lif
constexpr int CMD_EXIT = 8;            // "Sair" in "Ficheiro"
constexpr int CMD_PIXEL_ZOOM_1 = 5;
constexpr int CMD_PIXEL_ZOOM_2 = 6;
constexpr int CMD_PIXEL_ZOOM_3 = 7;
constexpr int CMD_PIXEL_ZOOM_UP = 14;
constexpr int CMD_PIXEL_ZOOM_DOWN = 15;
constexpr int CMD_GLOBAL_ZOOM_RESET = 18;
constexpr int CMD_GLOBAL_ZOOM_UP = 16;
constexpr int CMD_GLOBAL_ZOOM_DOWN = 17;
constexpr int CMD_FILTER_POINT = 1; // "Ponto"
constexpr int CMD_FILTER_UV = 2;    // "Plano UV"
constexpr int CMD_FILTER_ST = 3;    // "Plano ST"
constexpr int CMD_PLANE_VIEW = 40018;
constexpr int CMD_REFINE_ZOOM = 11;
constexpr int CMD_REFINE_UVST = 10;
constexpr int CMD_REFINE_UV = 12;
constexpr int CMD_REFINE_NEVER = 9;
constexpr int CMD_FOCUS_ST_PLANE = 40101; // "Foco no plano ST"
constexpr int CMD_FOCUS_POINT = 40102;    // "Focar no ponto (Ctrl+clique)"
constexpr int CMD_APERTURE_0 = 40110;     // "Abertura: pinhole"
constexpr int CMD_APERTURE_1 = 40111;     // "Abertura: 1"
constexpr int CMD_APERTURE_2 = 40112;     // "Abertura: 2"
constexpr int CMD_APERTURE_3 = 40113;     // "Abertura: 3"
constexpr int CMD_APERTURE_4 = 40114;     // "Abertura: 4"
constexpr int CMD_APERTURE_6 = 40116;     // "Abertura: 6"
constexpr int CMD_APERTURE_8 = 40118;     // "Abertura: 8"
constexpr int CMD_DEPTH_CORRECT = 40120;  // "Profundidade" (D)
constexpr int CMD_DEPTH_VIEW = 40121;     // "Mapa de profundidade" (M)
constexpr int CMD_RESTART = 4;            // "Reiniciar" on the menu bar
constexpr int CMD_EXIT_BAR = 40004;       // "Sair" on the menu bar
// Beside the resource's items, in "Ficheiro".
constexpr int CMD_OPEN_FILE = 40201;    // "Abrir…" (Ctrl+O)
constexpr int CMD_SAVE_VIEW = 40202;    // "Guardar Vista…" (Ctrl+S)
constexpr int CMD_RECENT_MENU = 40209;  // "Recentes", the submenu itself (no command)
constexpr int CMD_RECENT_FIRST = 40210; // its entry i sends CMD_RECENT_FIRST + i
constexpr int CMD_COPY_VIEW = 40203;    // "Copiar Vista" (Ctrl+C): the lumarel-render command
// "Vista" and "Ajuda", beside the resource's menus.
constexpr int CMD_SHOW_CAMERA = 40130; // "Mostrar câmara" (C): the camera on the status line
constexpr int CMD_FULL_SCREEN = 40131; // "Ecrã inteiro" (F11)
constexpr int CMD_VIEW_GRID = 40132;   // "Grelha de vistas" (G): a camera grid's views tiled
constexpr int CMD_HELP = 40140;        // "Controlos" (F1)

// Menu item states as the platform reports them.
constexpr unsigned VIEWER_MF_UNCHECKED = 0;
constexpr unsigned VIEWER_MF_CHECKED = 8;

// Packs a screen position the way the message position is reported: x in the low and y
// in the high 16 bits, each signed.
inline uint32_t viewerPackPosition(int x, int y) {
  return uint32_t(uint16_t(int16_t(x))) | (uint32_t(uint16_t(int16_t(y))) << 16);
}
inline int viewerPositionX(uint32_t pos) { return int16_t(uint16_t(pos & 0xFFFF)); }
inline int viewerPositionY(uint32_t pos) { return int16_t(uint16_t(pos >> 16)); }

// The wparam of a wheel message: the signed delta in the high word, the key flags below.
inline uintptr_t viewerPackWheel(int delta, unsigned flags) {
  return uintptr_t(uint16_t(int16_t(delta))) << 16 | (flags & 0xFFFF);
}
inline int viewerWheelDelta(uintptr_t wparam) { return int16_t(uint16_t((wparam >> 16) & 0xFFFF)); }
