#include "app/startup.hpp"

#include <pthread.h>

#include <cstring>
#include <exception>
#include <memory>
#include <mutex>

#include "base/os_error.hpp"

namespace morvane {

namespace {

struct ThreadWork {
  const std::function<Result<AppConfig>()>* build;
  ConfigThreadOutcome outcome;
};

void* config_thread_main(void* arg) {
  auto* work = static_cast<ThreadWork*>(arg);
  pthread_setname_np(pthread_self(), "morvane-config");
  try {
    auto config = (*work->build)();
    if (config) {
      work->outcome.config = std::move(config.value());
    } else {
      work->outcome.error = "creating the built-in configuration failed: " + config.error();
    }
  } catch (const std::exception& e) {
    work->outcome.error = std::string("creating the built-in configuration failed: ") + e.what();
  } catch (...) {
    work->outcome.error = "creating the built-in configuration failed";
  }
  return nullptr;
}

}  // namespace

ConfigThreadOutcome build_config_on_thread(const std::function<Result<AppConfig>()>& build,
                                           std::size_t stack_bytes) {
  ThreadWork work{&build, {}};
  pthread_attr_t attributes;
  int code = pthread_attr_init(&attributes);
  if (code == 0) code = pthread_attr_setstacksize(&attributes, stack_bytes);
  pthread_t thread{};
  if (code == 0) code = pthread_create(&thread, &attributes, config_thread_main, &work);
  pthread_attr_destroy(&attributes);
  if (code != 0) {
    ConfigThreadOutcome outcome;
    outcome.thread_not_created = true;
    outcome.error = "unable to create thread with 8MiB stack: " + os_error_text(code);
    return outcome;
  }
  pthread_join(thread, nullptr);
  return std::move(work.outcome);
}

std::string start_failure_report(const std::string& description) {
  return "Failed to start Morvane: " + description;
}

}  // namespace morvane
