#include "batch/Run.h"

#include <atloconv/Version.h>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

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
// The most finished BMPs gathered for one sync.
constexpr std::size_t kMaxGroup = 128;

// The most files one input writes: its BMP and PNG (--format both), and its
// thumbnail (--gallery).
constexpr std::size_t kMaxFilesPerInput = 3;

// The interruption table: a slot for each file of each worker's save and of
// each finished input that waits for its group's sync (at most kMaxJobs +
// kMaxGroup inputs; an input's first file waits while the next is written).
constexpr std::size_t kSlots = 2048;
static_assert(kMaxFilesPerInput * (kMaxJobs + kMaxGroup) + 1 <= kSlots);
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

// The results of the workers and the committer, for the main thread.
class ResultQueue {
 public:
  void Push(Result&& result) {
    {
      const std::lock_guard lock(mutex_);
      results_.push_back(std::move(result));
    }
    ready_.notify_one();
  }

  void Close() {
    {
      const std::lock_guard lock(mutex_);
      closed_ = true;
    }
    ready_.notify_one();
  }

  // Waits a little for results; false once closed and drained.
  bool Take(std::vector<Result>& out) {
    std::unique_lock lock(mutex_);
    ready_.wait_for(lock, std::chrono::milliseconds(100), [&] { return !results_.empty() || closed_; });
    out.clear();
    out.swap(results_);
    return !(closed_ && out.empty());
  }

 private:
  std::mutex mutex_;
  std::condition_variable ready_;
  std::vector<Result> results_;
  bool closed_ = false;
};

// The inputs of the second walk on their way to the workers: a few per
// worker at most, so that the walk stays just ahead of the work.
class ItemQueue {
 public:
  explicit ItemQueue(std::size_t room) : room_(room) {}

  void Push(Item&& item) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return items_.size() < room_; });
    items_.push_back(std::move(item));
    changed_.notify_all();
  }

  void Close() {
    {
      const std::lock_guard lock(mutex_);
      closed_ = true;
    }
    changed_.notify_all();
  }

  // The next input; false once closed and empty.
  bool Pop(Item& item) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return !items_.empty() || closed_; });
    if (items_.empty()) return false;
    item = std::move(items_.front());
    items_.pop_front();
    changed_.notify_all();
    return true;
  }

 private:
  std::size_t room_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Item> items_;
  bool closed_ = false;
};

// The most finished inputs gathered for one sync: each output waiting holds
// its temporary file and its folder open, within the open-file limit.
std::size_t GroupSize(const Options& options, std::size_t jobs) {
  const std::uint64_t files = os::OpenFileLimit();
  if (files == 0) return kMaxGroup;
  const std::uint64_t outputs = (options.format == OutputFormat::kBoth ? 2 : 1) + (options.gallery ? 1 : 0);
  const std::uint64_t held = 64 + 4 * outputs * jobs;
  const std::uint64_t spare = files > held ? (files - held) / (2 * outputs) : 1;
  return static_cast<std::size_t>(std::clamp<std::uint64_t>(spare, 1, kMaxGroup));
}

// Hands each result to the reporter (and the gallery) as it comes, until
// the queue is closed and drained.
void TakeResults(ResultQueue& queue, Reporter& reporter, gallery::Gallery* pages) {
  std::vector<Result> results;
  while (queue.Take(results)) {
    for (const Result& result : results) {
      reporter.Take(result);
      if (pages != nullptr) pages->Take(result);
    }
    reporter.ShowProgress();
  }
}

void BadCommandLine(const std::string& error) {
  common::ConsolePrint("atloconv-batch: %s\nTry \"atloconv-batch --help\".\n", error.c_str());
}

// Makes the folder the BMPs go under: the user's, made as given before any
// work, so that one that cannot be is a bad command line (false, said).
bool MakeOutputFolder(const Options& options) {
  if (!options.output) return true;
  const int err = atlo::os::MakeFolders(*options.output);
  if (err == 0) return true;
  BadCommandLine("Cannot create the folder \"" + *options.output + "\": " + atlo::os::SystemErrorText(err) + ".");
  return false;
}

// The memory budget: --memory, or the default share of what may be used.
std::uint64_t BudgetBytes(const Options& options) {
  if (options.memory != 0) return options.memory;
  const std::uint64_t usable = os::UsableMemory();
  return usable != 0 ? usable / kDefaultShareDivisor : kFallbackBudget;
}

}  // namespace

int RunBatch(const std::vector<std::string>& args) {
  std::string error;
  const std::optional<Options> parsed = ParseOptions(args, error);
  if (!parsed) {
    BadCommandLine(error);
    return 1;
  }
  const Options& options = *parsed;
  if (options.help) {
    PrintHelp();
    return 0;
  }
  if (options.version) {
    common::ConsolePrint("atloconv-batch %s\n", ATLOCONV_VERSION_STRING);
    return 0;
  }
  const Survey survey = SurveySources(options);
  if (!survey.error.empty()) {
    BadCommandLine(survey.error);
    return 1;
  }
  if (!MakeOutputFolder(options)) return 1;
  // Each file that waits for the group's sync holds itself and its folder
  // open, and one slot of the interruption table; so does the report.
  common::UsePendingSlots(g_slots, kSlots);
  Reporter reporter(options, survey.count);
  if (!reporter.OpenReport(error)) {
    common::ConsoleWrite(error.data(), error.size());
    return 3;
  }

  const std::size_t jobs = std::min<std::size_t>(options.jobs != 0 ? options.jobs : os::UsableCores(),
                                                 std::max<std::size_t>(survey.count, 1));
  MemoryBudget budget(BudgetBytes(options));
  const std::size_t group = GroupSize(options, jobs);

  ResultQueue queue;
  const auto push = [&queue](Result&& result) { queue.Push(std::move(result)); };
  std::unique_ptr<Committer> committer;
  if (options.sync != SyncMethod::kEach) committer = std::make_unique<Committer>(options.sync, group, push);
  LeftoverSweep leftovers;
  const ConvertContext context{options, budget, committer.get(), push, leftovers};

  ItemQueue items(4 * jobs);
  std::thread walk([&] {
    WalkSources(options, survey, [&](Item&& item) { items.Push(std::move(item)); });
    items.Close();
  });
  std::vector<std::thread> workers;
  workers.reserve(jobs);
  for (std::size_t t = 0; t < jobs; ++t) {
    workers.emplace_back([&] {
      for (Item item; items.Pop(item);) ConvertItem(context, std::move(item));
    });
  }
  std::thread closer([&] {
    walk.join();
    for (std::thread& worker : workers) worker.join();
    if (committer) committer->Finish();
    queue.Close();
  });

  std::unique_ptr<gallery::Gallery> pages;
  if (options.gallery) pages = std::make_unique<gallery::Gallery>(options);
  TakeResults(queue, reporter, pages.get());
  closer.join();
  reporter.NoteLeftoversRemoved(leftovers.removed());
  if (pages) {
    pages->WritePages([&](const std::string& page, const std::string& status) { reporter.PageFailed(page, status); });
  }
  return reporter.Finish();
}

}  // namespace atloconv::batch
