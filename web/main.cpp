// The player's web page host: opens the demo named by the page's argument (the configuration,
// default configuration.json) and hands the player to the page, which shows the start screen
// and starts it on the first click. `main` returns; the page keeps the player running.
#include "web_player.h"

#include <emscripten.h>

int main(int argc, char **argv) {
  auto *player = new WebPlayer;
  if (!player->open(argc > 1 ? argv[1] : "configuration.json")) {
    delete player;
    EM_ASM({ Module.demoFailed(); });
    return 1;
  }
  player->announce();
  return 0;
}
