#include "tools/mesh_optimize.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstring>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "base/confined_process.hpp"
#include "base/limits.hpp"
#include "base/os_error.hpp"
#include "base/output_files.hpp"
#include "base/path_nul.hpp"
#include "base/utf8_lossy.hpp"
#include "tools/glb_probe.hpp"
#include "tools/mesh_references.hpp"
#include "tools/request.hpp"

namespace morvane {

namespace {

struct FlagRow {
  std::string_view key;
  std::string_view flag;
  bool fallback;
};

// The boolean options that add one gltfpack flag each, in the order the flags are passed.
constexpr std::array<FlagRow, 3> kGltfpackFlagTable{{
    {"keep_named_nodes", "-kn", true},
    {"keep_named_materials", "-km", true},
    {"keep_extras", "-ke", false},
}};

// The shortest decimal text that reads back as the same double, in plain notation.
std::string shortest_decimal(double value) {
  char buf[64];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
  if (ec != std::errc()) return std::to_string(value);
  return std::string(buf, end);
}

// A relative path that begins with "-" is passed as "./-..." so that no tool could ever read it
// as an option; it names the same file.
std::string as_argument(const std::filesystem::path& path) {
  const std::string& text = path.native();
  if (!text.empty() && text[0] == '-') return "./" + text;
  return text;
}

// gltfpack's output: the request's "output" when it is text, else the input with its extension
// replaced by "optimized.glb".
std::filesystem::path mesh_output_path(const Json& request, const std::filesystem::path& input) {
  if (request.is_object()) {
    if (auto it = request.find("output"); it != request.end() && it->is_string()) {
      return std::filesystem::path(it->get<std::string>());
    }
  }
  std::filesystem::path out = input;
  out.replace_extension("optimized.glb");
  return out;
}

// gltfpack's standard error is kept up to this size (its messages come first); the rest is read
// and dropped, so a child that writes without end costs no memory.
constexpr std::size_t kMaxErrorBytes = 64 * 1024;

std::string size_text(std::uint64_t bytes) {
  constexpr std::uint64_t kGiB = std::uint64_t{1} << 30, kMiB = std::uint64_t{1} << 20;
  if (bytes % kGiB == 0) return std::to_string(bytes / kGiB) + " GiB";
  return std::to_string(bytes / kMiB) + " MiB";
}

std::string seconds_text(std::uint64_t n) {
  return std::to_string(n) + (n == 1 ? " second" : " seconds");
}

std::string duration_text(std::chrono::milliseconds d) {
  if (d.count() % 1000 == 0) return seconds_text(static_cast<std::uint64_t>(d.count() / 1000));
  return std::to_string(d.count()) + " milliseconds";
}

// The Message of a gltfpack run that did not end with status 0.
std::string failure_text(const ConfinedOutcome& outcome, const std::string& errors,
                         const ConfinedLimits& confinement) {
  switch (outcome.end) {
    case ConfinedEnd::Deadline:
      return "Mesh optimizer took longer than " + duration_text(confinement.deadline);
    case ConfinedEnd::Refused:  // the error sink never refuses
    case ConfinedEnd::Exited:
      return errors;
    case ConfinedEnd::Signalled:
      break;
  }
  if (outcome.code == SIGXCPU) {
    return "Mesh optimizer used more than " + seconds_text(confinement.cpu_seconds) +
           " of processor time";
  }
  if (outcome.code == SIGXFSZ) return limits::kMeshOutputTooLarge;
  // A C++ program whose allocation fails under the address-space limit ends in std::terminate.
  if (outcome.code == SIGABRT && errors.find("std::bad_alloc") != std::string::npos) {
    return "Mesh optimizer ran out of memory (its limit is " +
           size_text(confinement.address_space_bytes) + ")";
  }
  const char* name = sigdescr_np(outcome.code);
  return errors + "Mesh optimizer stopped by signal " + std::to_string(outcome.code) +
         (name ? std::string(" (") + name + ")" : std::string());
}

}  // namespace

ConfinedLimits mesh_optimizer_limits() {
  ConfinedLimits confinement;
  confinement.address_space_bytes = std::uint64_t{6} << 30;
  confinement.cpu_seconds = 120;
  confinement.file_size_bytes = limits::kMaxMeshBytes;
  confinement.deadline = std::chrono::seconds(180);
  return confinement;
}

Result<Json> run_mesh_optimize(const Json& request, const std::filesystem::path& input,
                               const RequestOptions& options,
                               const MeshOptimizerPath& mesh_optimizer) {
  return run_mesh_optimize(request, input, options, mesh_optimizer, mesh_optimizer_limits());
}

Result<Json> run_mesh_optimize(const Json& request, const std::filesystem::path& input,
                               const RequestOptions& options,
                               const MeshOptimizerPath& mesh_optimizer,
                               const ConfinedLimits& confinement) {
  // 1. Tool present.
  if (!mesh_optimizer) return fail("Bundled mesh optimizer not found");

  // 2-3. Input kind and size, links followed.
  if (has_nul(input)) return fail(kNulInPath);
  struct stat in_stat {};
  if (::stat(input.c_str(), &in_stat) != 0) return fail(os_error_text(errno));
  if (!S_ISREG(in_stat.st_mode)) return fail("Mesh input must be a regular file");
  if (static_cast<std::uint64_t>(in_stat.st_size) > limits::kMaxMeshBytes) {
    return fail(limits::kMeshInputTooLarge);
  }

  // 4-6. Output path, overwrite flag, guard.
  const std::filesystem::path output = mesh_output_path(request, input);
  if (has_nul(output)) return fail(kNulInPath);
  auto guarded = check_output_path(input, output, overwrite_input_flag(request));
  if (!guarded) return guarded.failure();

  // Every file the input names must be one of its own.
  if (auto own = check_mesh_references(input); !own) return own.failure();

  // 7. Output folder.
  if (output.has_parent_path()) {
    std::error_code ec;
    std::filesystem::create_directories(output.parent_path(), ec);
    if (ec) return fail(os_error_text(ec));
  }

  // gltfpack writes into a private temporary folder beside the output, under the output's own
  // name (it picks its format by the extension, so a ".gltf" output gets JSON). The result
  // replaces the output only once it has passed the checks below, and the folder goes in every
  // case with whatever else gltfpack put there (the ".bin" of a ".gltf", copied images): a
  // gltfpack that fails, dies or is killed half way leaves nothing at the output or beside it.
  const std::filesystem::path temp_folder = temp_output_path(output);
  if (::mkdir(temp_folder.c_str(), 0700) != 0) return fail(os_error_text(errno));
  struct TempRemover {
    const std::filesystem::path& path;
    ~TempRemover() {
      std::error_code ec;
      std::filesystem::remove_all(path, ec);
    }
  } remove_temp{temp_folder};
  const std::filesystem::path temp = temp_folder / output.filename();

  // 8. Command line: one argument vector, no shell.
  std::vector<std::string> arguments{"-i", as_argument(input), "-o", as_argument(temp)};
  const double ratio = number_option(options, "simplify_ratio", 1.0, 0.05, 1.0);
  if (ratio < 1.0) {
    arguments.emplace_back("-si");
    arguments.push_back(shortest_decimal(ratio));
  }
  for (const FlagRow& row : kGltfpackFlagTable) {
    if (bool_option(options, row.key, row.fallback)) arguments.emplace_back(row.flag);
  }
  if (const Json* q = option_value(options, "quantize"); q && q->is_boolean() && !q->get<bool>()) {
    arguments.emplace_back("-noq");
  }

  // 9-10. Run it confined, in our working folder, standard input empty, standard output unused;
  // anything but a clean exit 0 fails with its standard error or the limit it broke.
  std::string errors;
  ConfinedCommand command;
  command.program = *mesh_optimizer;
  command.arguments = std::move(arguments);
  command.working_folder = ".";
  command.on_error = [&errors](std::span<const std::uint8_t> bytes) {
    const std::size_t room = kMaxErrorBytes - std::min(kMaxErrorBytes, errors.size());
    errors.append(reinterpret_cast<const char*>(bytes.data()), std::min(room, bytes.size()));
    return true;
  };
  auto outcome = run_confined(command, confinement);
  if (!outcome) return outcome.failure();
  if (outcome->end != ConfinedEnd::Exited || outcome->code != 0) {
    return fail(failure_text(*outcome, utf8_lossy(errors), confinement));
  }

  // 11-12. Result kind and size.
  struct stat out_stat {};
  if (::stat(temp.c_str(), &out_stat) != 0) return fail(os_error_text(errno));
  if (!S_ISREG(out_stat.st_mode)) return fail("Mesh optimizer did not produce a regular file");
  if (static_cast<std::uint64_t>(out_stat.st_size) > limits::kMaxMeshBytes) {
    return fail(limits::kMeshOutputTooLarge);
  }

  // 13. Result content: the GLB magic and the length read.
  auto probe = probe_glb(temp);
  if (!probe) return probe.failure();
  if (!probe->is_glb()) {
    return fail("Mesh optimizer produced no valid GLB");
  }

  if (auto moved = move_onto_output(temp, output, *guarded); !moved) return moved.failure();

  // 14. Reply.
  Json input_text = input.string();
  if (auto it = request.find("input"); it != request.end() && it->is_string()) input_text = *it;
  return Json{{"ok", true},
              {"tool", "mesh-optimize"},
              {"input", std::move(input_text)},
              {"output", output.string()},
              {"bytes", probe->length}};
}

}  // namespace morvane
