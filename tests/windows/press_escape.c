/* Presses and releases Escape as a keyboard does on Windows: through the system's own input
   (SendInput), which sets the key's state for every thread at once. Wine fills that state from
   X only when the thread that owns the focused window reads its events, so a key sent to the X
   window never reaches a player whose window's thread is stuck; this does. Run under Wine. */
#include <windows.h>

static void key(WORD key, DWORD flags) {
  INPUT input;
  ZeroMemory(&input, sizeof input);
  input.type = INPUT_KEYBOARD;
  input.ki.wVk = key;
  input.ki.dwFlags = flags;
  SendInput(1, &input, sizeof input);
}

int main(void) {
  key(VK_ESCAPE, 0);
  /* Held long enough for a watch that looks at the key's state every few milliseconds. */
  Sleep(200);
  key(VK_ESCAPE, KEYEVENTF_KEYUP);
  return 0;
}
