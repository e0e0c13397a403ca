// The options store: slots, program-wide access, the start-up sequence and the work directory.
#include "app/options.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <iterator>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

#include "app/commands.h"
#include "app/exit_cleanup.h"
#include "app/fatal_error.h"
#include "app/files.h"
#include "app/option_file.h"
#include "app/option_help.h"
#include "app/paths.h"
#include "app/remove_tree.h"
#include "app/temp_names.h"
#include "app/user_files.h"

namespace tessa {
namespace {

Options* installed = nullptr;

constexpr const char* kWelcome =
    "\nWelcome new user!\n\nA new (empty) tessa.rc has been created. If you continue by pressing "
    "<ENTER>\nnow, Tessaron will use the default values. If you wish to edit your tessa.rc\n"
    "first, say 'E' at the prompt. Say 'Q' to quit (don't start Tessaron).\n\n"
    "Your choice? (<ENTER>/e/q) ";

// The subdirectories of the work directory, by the option that names each.
constexpr std::pair<Opt, const char*> kWorkSubdirectories[] = {
    {Opt::downwork, "downwork"}, {Opt::upwork, "upwork"}, {Opt::infwork, "infwork"}};

// The bit of ID in Options::unmadeWorkSubdirectories_, 0 for any other option.
unsigned workSubdirectoryBit(Opt id) {
    for (std::size_t i = 0; i < std::size(kWorkSubdirectories); ++i)
        if (kWorkSubdirectories[i].first == id) return 1u << i;
    return 0;
}

constexpr const char* kTagline =
    "Tessaron, the new multi-platform, multi-format offline mail reader!\n";

int index(Opt id) {
    return static_cast<int>(id);
}
bool inRange(Opt id) {
    return index(id) >= 0 && index(id) < OPTION_COUNT;
}

const char* environment(const char* name) {
    const char* value = std::getenv(name);
    return value && *value ? value : nullptr;
}

void announceCreating(const std::string& path) {
    std::printf("Creating %s...\n", path.c_str());
    std::fflush(stdout);
}

// Writes TEXT, the commented options file, to PATH; never replaces an existing file.
bool writeNewOptionsFile(const std::string& path, const std::string& text) {
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    std::FILE* f = fdopen(fd, "w");
    if (!f) {
        close(fd);
        return false;
    }
    bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    return std::fclose(f) == 0 && ok;
}

// The new-user prompt. The first character of the answer line counts; the end of the input
// counts as Enter.
char askNewUser() {
    std::fputs(kWelcome, stdout);
    std::fflush(stdout);
    int c = std::getchar();
    int answer = c;
    while (c != EOF && c != '\n') c = std::getchar();
    if (c == EOF) {
        // Nobody typed the line end; end the prompt's line for what follows.
        std::fputc('\n', stdout);
    }
    if (answer >= 'a' && answer <= 'z') answer -= 32;
    return answer == EOF ? '\n' : static_cast<char>(answer);
}

// Opens tessa.rc for reading. Anything but a regular file is refused: a fifo would block the
// start, and a device such as /dev/zero would be one endless line. Null with the reason in
// WHY; a file that is not there leaves WHY empty.
FilePtr openOptionsFile(const std::string& path, std::string& why) {
    why.clear();
    int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        if (errno != ENOENT) why = std::strerror(errno);
        return nullptr;
    }
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || fcntl(fd, F_SETFL, 0) != 0) {
        close(fd);
        why = "Not a regular file";
        return nullptr;
    }
    FilePtr f(fdopen(fd, "r"));
    if (!f) {
        why = std::strerror(errno);
        close(fd);
    }
    return f;
}

// Creates the taglines file with its one line when it cannot be read. Nothing when it is there
// afterwards, else the system's reason.
std::optional<std::string> ensureTaglines(const std::string& path) {
    if (FilePtr f{std::fopen(path.c_str(), "r")}) return std::nullopt;
    announceCreating(path);
    FilePtr f(std::fopen(path.c_str(), "w"));
    if (!f) return std::string(std::strerror(errno));
    bool ok = std::fputs(kTagline, f.get()) >= 0;
    ok = std::fclose(f.release()) == 0 && ok;
    if (!ok) return std::string(std::strerror(errno));
    return std::nullopt;
}

}  // namespace

Options::~Options() {
    removeWorkDirectory();
}

const char* Options::get(Opt id) const {
    if (!inRange(id) || !slots_[index(id)]) return nullptr;
    if (unmadeWorkSubdirectories_ != 0) makeWorkSubdirectory(id);
    return slots_[index(id)]->c_str();
}

std::string_view Options::text(Opt id) const {
    const char* value = get(id);
    return value ? std::string_view(value) : std::string_view();
}

void Options::set(Opt id, const char* text) {
    if (!inRange(id)) return;
    unmadeWorkSubdirectories_ &= ~workSubdirectoryBit(id);
    if (text)
        slots_[index(id)] = std::string(text);
    else
        slots_[index(id)].reset();
}

bool Options::getBool(Opt id) const {
    const char* value = get(id);
    return value && (value[0] == 'Y' || value[0] == 'y');
}

OptionsReport Options::readOptionsText(std::string_view text, std::string_view name) {
    if (text.empty()) return {};
    // Through a memory stream, so that the text is cut into lines exactly as a file is.
    FilePtr f(fmemopen(const_cast<char*>(text.data()), text.size(), "r"));
    if (!f) fatalError("Out of memory.");
    return readOptionsFile(*this, f.get(), name);
}

void Options::setBuiltInDefaults() {
    set(Opt::UserName, "");
    set(Opt::QuoteHeaderFido, "-=> @O wrote to @R <=-@N");
    set(Opt::QuoteHeaderInternet, "On @D, @O wrote:@N");
    set(Opt::ToAll, "All");
    set(Opt::UpperLower, "");
    set(Opt::Origin, "");
    set(Opt::IsPersonal, "");
    set(Opt::QuoteOMeter, "50");
    set(Opt::ClockMode, "time");
    set(Opt::MIMEBody, "quoted-printable");
    set(Opt::OverlongReplyLines, "quote");
    set(Opt::DateFormat, "locale");
    // Commands that unpack flat into the current directory and never prompt.
    set(Opt::arjUncompress, "arj e -y");
    set(Opt::zipUncompress, "unzip -o -j -qq");
    set(Opt::lhaUncompress, "lhasa eif");
    set(Opt::arjCompress, "arj a -e -hf -y");
    set(Opt::zipCompress, "zip -j -q");
    set(Opt::lhaCompress, "lha a");
    const char* editor = environment("VISUAL");
    if (!editor) editor = environment("EDITOR");
    set(Opt::editor, editor ? editor : "vi");
}

void Options::setDerivedDefaults() {
    if (!get(Opt::tessa)) set(Opt::tessa, joinPath(get(Opt::home), "tessa").c_str());
    const std::string data = get(Opt::tessa);
    const std::pair<Opt, const char*> derived[] = {
        {Opt::packet, "down"},
        {Opt::reply, "up"},
        {Opt::save, "save"},
        {Opt::inf, "inf"},
        {Opt::addressbook, "address.bk"},
        {Opt::taglines, "taglines"},
        {Opt::statistics, "stats"},
    };
    for (const auto& [id, name] : derived)
        if (!get(id)) set(id, joinPath(data, name).c_str());
}

void Options::startUp() {
    // 1. Built-in defaults.
    setBuiltInDefaults();

    // 2. Home and the options file.
    std::error_code ec;
    UserFiles files = locateUserFiles(std::filesystem::current_path(ec).string());
    set(Opt::home, files.home.c_str());

    // 3, 4. The options file, created for a new user.
    const std::string& rcPath = files.optionsFile;
    std::string why;
    FilePtr rc = openOptionsFile(rcPath, why);
    if (!rc && !why.empty()) fatalError("Could not open " + rcPath + ": " + why);
    if (!rc) {
        std::string rcDirectory = pathPart(rcPath, false);
        if (files.makeOptionsDirectory) {
            if (std::optional<std::string> error = makeDirectories(rcDirectory, announceCreating))
                fatalError("Unable to create directory " + rcDirectory + ": " + *error);
        }
        announceCreating(rcPath);
        Options defaults;
        defaults.setBuiltInDefaults();
        defaults.set(Opt::home, get(Opt::home));
        defaults.setDerivedDefaults();
        if (!writeNewOptionsFile(rcPath, newOptionsFileText(defaults)))
            fatalError("Could not create " + rcPath + ": " + std::strerror(errno));
        char answer = askNewUser();
        if (answer == 'E') runCommand(commandLine(get(Opt::editor), rcPath));
        if (answer == 'Q') std::exit(1);
        rc = openOptionsFile(rcPath, why);
        if (!rc)
            fatalError("Could not open " + rcPath + ": " +
                       (why.empty() ? std::strerror(ENOENT) : why.c_str()));
    }

    // 5. Every option line.
    OptionsReport report = readOptionsFile(*this, rc.get(), rcPath);
    if (report.error) fatalError(*report.error);
    // Before the screen starts, so the lines stay in the terminal above it.
    for (const std::string& warning : report.warnings)
        std::fprintf(stderr, "%s\n", warning.c_str());
    rc.reset();

    // 6. Derived defaults.
    setDerivedDefaults();

    // 7. Data directories and the taglines file.
    for (Opt id : {Opt::tessa, Opt::packet, Opt::reply, Opt::save, Opt::inf}) {
        if (std::optional<std::string> error = makeDirectories(get(id), announceCreating))
            fatalError("Unable to access data directory " + std::string(get(id)) + ": " + *error);
    }
    if (std::optional<std::string> error = ensureTaglines(get(Opt::taglines)))
        fatalError("Unable to create " + std::string(get(Opt::taglines)) + ": " + *error);

    // 8. The work directory of this run.
    const char* work = get(Opt::work);
    workDirectory_ = makeTempDir(work ? work : "");
    registerWorkDirectory(workDirectory_);
    set(Opt::work, workDirectory_.c_str());
    // Made on first use: removing directories is slow on some file systems, and most runs never
    // unpack or pack anything.
    for (const auto& [id, name] : kWorkSubdirectories) {
        set(id, joinPath(workDirectory_, name).c_str());
        unmadeWorkSubdirectories_ |= workSubdirectoryBit(id);
    }
    // What outside commands write on their standard error is kept here for their messages.
    setCommandErrorFile(joinPath(workDirectory_, "command-errors"));
}

void Options::makeWorkSubdirectory(Opt id) const {
    const unsigned bit = workSubdirectoryBit(id);
    if (!(unmadeWorkSubdirectories_ & bit)) return;
    if (mkdir(slots_[index(id)]->c_str(), 0700) == 0 || errno == EEXIST)
        unmadeWorkSubdirectories_ &= ~bit;
}

void Options::removeWorkDirectory() {
    unmadeWorkSubdirectories_ = 0;
    if (workDirectory_.empty()) return;
    setCommandErrorFile("");
    // The registered copy stays until the tree is gone, so that a signal arriving meanwhile
    // still removes what is left.
    removeRegisteredWorkDirectory();
    removeTree(workDirectory_.c_str());
    registerWorkDirectory("");
    workDirectory_.clear();
}

Options& options() {
    if (!installed) fatalError("No options store.");
    return *installed;
}

Options* installOptions(Options* store) {
    Options* previous = installed;
    installed = store;
    return previous;
}

}  // namespace tessa
