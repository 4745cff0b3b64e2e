// halvorn-backup-sim: the app on the volumes of the file named by
// HALVORN_SIMULATED_VOLUMES, running the simulated engine from its resources.
#include "app_main.h"

int main(int argc, char** argv) {
  return runApp(argc, argv, simulatedPlatform);
}
