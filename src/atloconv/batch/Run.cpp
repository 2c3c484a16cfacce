#include "batch/Run.h"

#include <atloconv/Version.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <system_error>
#include <thread>

#include "batch/BlockingQueue.h"
#include "batch/Budget.h"
#include "batch/Committer.h"
#include "batch/Convert.h"
#include "batch/Options.h"
#include "batch/Plan.h"
#include "batch/Reporter.h"
#include "batch/gallery/Gallery.h"
#include "batch/os/Machine.h"
#include "common/Console.h"
#include "common/PendingOutputs.h"
#include "os/StagedOutput.h"

namespace atloconv::batch {

namespace {

// The share of the usable memory the pictures may take by default: half,
// so that the page cache, which the BMPs go through, keeps the rest.
constexpr std::uint64_t kDefaultShareDivisor = 2;
// Where the memory cannot be told.
constexpr std::uint64_t kFallbackBudget = std::uint64_t{1} << 30;
// The most finished inputs gathered for one sync.
constexpr std::size_t kMaxGroup = 1024;
// The threads that let go of the outputs put in place (see Closer).
constexpr std::size_t kClosers = 8;

// The most files one input writes: its BMP and PNG (--format both), and its
// thumbnail (--gallery).
constexpr std::size_t kMaxFilesPerInput = 3;

// The interruption table: a slot for each file of each worker's save and of
// each finished input that waits for its group's sync or is in the group
// being committed (at most kMaxJobs + 2 * kMaxGroup inputs; an input's first
// file waits while the next is written).
constexpr std::size_t kSlots = 8192;
static_assert(kMaxFilesPerInput * (kMaxJobs + 2 * kMaxGroup) + 1 <= kSlots);
common::PendingSlot g_slots[kSlots];

void PrintHelp() {
  common::ConsolePrint(
      "Usage: atloconv-batch [OPTIONS] SOURCE...\n"
      "\n"
      "Converts every Atlo picture in the SOURCE files and folders into a 4-bit BMP,\n"
      "on all cores. A folder gives its files whose names end in .at (any case), at\n"
      "every depth. Each BMP is named as atloconv names it (the whole input name with\n"
      ".BMP appended), next to its input or under -o. A BMP not older than its input\n"
      "and of the right size is up to date and skipped. A pack (.zip, .tar, .tar.gz,\n"
      ".tar.xz, .tar.zst, .7z) is read as a folder, unpacked nowhere: its BMPs go to\n"
      "the folder of its name without the extension (ART.ZIP gives ART/).\n"
      "With --format png (or both) each input gives a PNG of the same pixels, named\n"
      "with .PNG in the same way.\n"
      "\n"
      "Options:\n"
      "%s"
      "\n"
      "Exit codes:\n"
      "  0  every input converted or skipped\n"
      "  1  bad command line (nothing done)\n"
      "  2  an input could not be loaded\n"
      "  3  a BMP (or PNG) could not be saved (wins over 2)\n",
      OptionsHelp().c_str());
}

void BadCommandLine(const std::string& error) {
  common::ConsolePrint("atloconv-batch: %s\nTry \"atloconv-batch --help\".\n", error.c_str());
}

std::uint64_t BudgetOf(const Options& options) {
  if (options.memory != 0) return options.memory;
  const std::uint64_t usable = os::UsableMemory();
  return usable != 0 ? usable / kDefaultShareDivisor : kFallbackBudget;
}

// Descriptors a worker holds at once (its input and one to spare, and for
// each output its folder and temporary file), and those the rest of the run
// keeps for itself (the standard streams, the report, the walk's folders).
constexpr std::uint64_t kFilesPerJob = 2;
constexpr std::uint64_t kFilesPerOutput = 2;
constexpr std::uint64_t kFilesKept = 32;

// The files one input writes: its outputs, and its thumbnail with --gallery.
std::uint64_t FilesPerInput(const Options& options) {
  return (options.format == OutputFormat::kBoth ? 2 : 1) + (options.gallery ? 1 : 0);
}

// The workers: as many as asked (the usable cores by default), no more than
// there are inputs, nor than the open-file limit lets hold their files.
std::size_t JobsFor(const Options& options, std::size_t inputs) {
  std::size_t jobs = options.jobs != 0 ? options.jobs : os::UsableCores();
  jobs = std::min<std::size_t>(jobs, std::max<std::size_t>(inputs, 1));
  if (const std::uint64_t files = os::OpenFileLimit(); files != 0) {
    const std::uint64_t per_job = kFilesPerJob + kFilesPerOutput * FilesPerInput(options);
    const std::uint64_t room = files > kFilesKept + per_job ? (files - kFilesKept) / per_job : 1;
    jobs = static_cast<std::size_t>(std::min<std::uint64_t>(jobs, room));
  }
  return jobs;
}

// The most finished inputs gathered for one sync, within the open-file
// limit: each output holds its temporary file, its folder and the file it
// replaces open, in up to four groups at once (see Committer).
std::size_t GroupOf(const Options& options, std::size_t jobs) {
  const std::uint64_t files = os::OpenFileLimit();
  if (files == 0) return kMaxGroup;
  constexpr std::uint64_t kFilesPerStaged = 3;
  constexpr std::uint64_t kGroupsHeld = 4;
  const std::uint64_t outputs = FilesPerInput(options);
  const std::uint64_t held = 64 + 4 * outputs * jobs;
  const std::uint64_t spare = files > held ? (files - held) / (kGroupsHeld * kFilesPerStaged * outputs) : 1;
  return static_cast<std::size_t>(std::clamp<std::uint64_t>(spare, 1, kMaxGroup));
}

// Starts `body` on `thread`; false when the system has no thread to give.
template <typename Body>
bool StartThread(std::thread& thread, Body&& body) noexcept {
  try {
    thread = std::thread(std::forward<Body>(body));
    return true;
  } catch (...) {
    return false;
  }
}

// The run's threads: the walk, the workers and the committer's own, while
// the main thread tells what they did. Fewer threads than asked for do the
// same work, down to the main thread alone.
class Work {
 public:
  Work(const Options& options, const Survey& survey, Reporter& reporter, LeftoverSweep& leftovers, std::size_t jobs)
      : options_(options),
        survey_(survey),
        reporter_(reporter),
        leftovers_(leftovers),
        jobs_(jobs),
        budget_(BudgetOf(options)),
        items_(4 * jobs) {
    const std::uint64_t usable = os::UsableMemory();
    memory_limit_ = usable != 0 ? std::min(budget_.total(), usable) : budget_.total();
  }
  Work(const Work&) = delete;
  Work& operator=(const Work&) = delete;
  ~Work() { Join(); }

  void Run() {
    if (options_.gallery) pages_ = std::make_unique<gallery::Gallery>(options_);
    StartCommitter();
    context_.emplace(ConvertContext{options_, budget_, memory_limit_, committer_.get(),
                                    [this](Result&& result) { results_.Push(std::move(result)); }, leftovers_});
    if (StartWorkers() == 0) {
      WorkAlone();
    } else if (!StartThread(walk_, [this] { Walk(); })) {
      Walk();
    }
    Report();
    Join();
    if (pages_) {
      pages_->WritePages(
          [&](const std::string& page, const std::string& status) { reporter_.PageFailed(page, status); });
    }
  }

 private:
  void StartCommitter() {
    if (options_.sync == SyncMethod::kEach) return;
    try {
      committer_ = std::make_unique<Committer>(options_.sync, GroupOf(options_, jobs_), std::min(kClosers, jobs_),
                                               [this](Result&& result) { results_.Push(std::move(result)); });
    } catch (const std::system_error&) {  // no thread for it: each BMP is synced on its own
    }
  }

  std::size_t StartWorkers() {
    workers_.reserve(jobs_);
    for (std::size_t t = 0; t < jobs_; ++t) {
      live_.fetch_add(1);
      std::thread worker;
      if (!StartThread(worker, [this] { Worker(); })) {
        live_.fetch_sub(1);
        break;
      }
      workers_.push_back(std::move(worker));
    }
    return workers_.size();
  }

  // Converts `item`; whatever it throws becomes its failure.
  void Convert(Item& item) {
    try {
      ConvertItem(*context_, item);
    } catch (...) {
      item.member.reset();
      PushFailure(FailedItem(item));
    }
  }

  void PushFailure(Result&& result) noexcept {
    try {
      results_.Push(std::move(result));
    } catch (...) {  // NOLINT(bugprone-empty-catch): no memory even to tell; the summary counts what it got
    }
  }

  void Worker() {
    for (Item item; items_.Pop(item);) Convert(item);
    if (live_.fetch_sub(1) == 1) Close();
  }

  void Walk() {
    try {
      WalkSources(options_, survey_, [this](Item&& item) { items_.Push(std::move(item)); });
    } catch (...) {
      PushFailure(FailedItem(Item{}));
    }
    items_.Close();
  }

  // No worker thread could be had: the main thread walks and converts, and
  // tells each result as it comes.
  void WorkAlone() {
    std::vector<Result> results;
    try {
      WalkSources(options_, survey_, [&](Item&& item) {
        Convert(item);
        results_.TakeAll(results, std::chrono::milliseconds(0));
        Tell(results);
      });
    } catch (...) {
      PushFailure(FailedItem(Item{}));
    }
    Close();
  }

  // Once every worker is done: the committer's last group, then the end.
  void Close() {
    if (committer_) committer_->Finish();
    results_.Close();
  }

  void Tell(const std::vector<Result>& results) {
    for (const Result& result : results) {
      reporter_.Take(result);
      if (pages_) pages_->Take(result);
    }
    reporter_.ShowProgress();
  }

  void Report() {
    std::vector<Result> results;
    while (results_.TakeAll(results, std::chrono::milliseconds(100))) Tell(results);
  }

  void Join() noexcept {
    if (walk_.joinable()) walk_.join();
    for (std::thread& worker : workers_) {
      if (worker.joinable()) worker.join();
    }
  }

  const Options& options_;
  const Survey& survey_;
  Reporter& reporter_;
  LeftoverSweep& leftovers_;
  std::size_t jobs_;
  MemoryBudget budget_;
  std::uint64_t memory_limit_ = 0;
  std::unique_ptr<Committer> committer_;
  std::unique_ptr<gallery::Gallery> pages_;  // with --gallery
  std::optional<ConvertContext> context_;
  BlockingQueue<Item> items_;
  BlockingQueue<Result> results_;
  std::atomic<std::size_t> live_{0};
  std::thread walk_;
  std::vector<std::thread> workers_;
};

int RunConversions(const Options& options) {
  const Survey survey = SurveySources(options);
  if (!survey.error.empty()) {
    BadCommandLine(survey.error);
    return 1;
  }
  // The folder the BMPs go under is the user's, made as given before any
  // work, so that one that cannot be is a bad command line.
  if (options.output) {
    if (const int err = atlo::os::MakeFolders(*options.output); err != 0) {
      BadCommandLine("Cannot create the folder \"" + *options.output + "\": " + atlo::os::SystemErrorText(err) + ".");
      return 1;
    }
  }
  // Each BMP (and PNG) that waits for the group's sync holds its temporary
  // file and its folder open, and one slot of the interruption table; so
  // does the report.
  common::UsePendingSlots(g_slots, kSlots);
  Reporter reporter(options, survey.count);
  std::string error;
  if (!reporter.OpenReport(error)) {
    common::ConsoleWrite(error.data(), error.size());
    return 3;
  }
  os::UseOneAllocatorPool();
  LeftoverSweep leftovers;
  Work(options, survey, reporter, leftovers, JobsFor(options, survey.count)).Run();
  reporter.NoteLeftoversRemoved(leftovers.removed());
  return reporter.Finish();
}

}  // namespace

int RunBatch(const std::vector<std::string>& args) {
  std::string error;
  const std::optional<Options> parsed = ParseOptions(args, error);
  if (!parsed) {
    BadCommandLine(error);
    return 1;
  }
  if (parsed->help) {
    PrintHelp();
    return 0;
  }
  if (parsed->version) {
    common::ConsolePrint("atloconv-batch %s\n", ATLOCONV_VERSION_STRING);
    return 0;
  }
  return RunConversions(*parsed);
}

}  // namespace atloconv::batch
