#include "app/app_run.hpp"

int main() {
  morvane::run();
  return 0;
}
