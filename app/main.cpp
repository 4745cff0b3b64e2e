// halvorn-backup: the app on the system's volumes.
#include "app_main.h"

int main(int argc, char** argv) {
  return runApp(argc, argv, systemPlatform);
}
