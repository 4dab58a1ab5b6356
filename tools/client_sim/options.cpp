#include "tools/client_sim/options.h"

#include <getopt.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <variant>
#include <vector>

namespace {

// Where an option's value goes. A flag sets its field to the value it
// carries; a user id is an integer that must not be negative; --help has no
// field.
struct flag_field {
    bool client_sim_options::*field;
    bool value;
};
struct user_id_field {
    int client_sim_options::*field;
};
struct help_request {};
using text_field = std::string client_sim_options::*;
using init_text_field = std::string init_data_values::*;
using init_number_field = double init_data_values::*;
using init_integer_field = int init_data_values::*;
using option_target = std::variant<text_field, flag_field, user_id_field, help_request,
                                   init_text_field, init_number_field, init_integer_field>;

// One option: its name, the word the usage shows for its value (none for an
// option without one), where the value goes, and the usage's text for it, a
// line per '\n'. An init-data option's text is followed by its default, read
// from init_data_values, so that the default lives there only.
struct option_row {
    const char* name;
    const char* value_word;
    option_target target;
    const char* text;
};

// In the order of the usage; the running options come before the init data.
const option_row option_table[] = {
    {"slot", "DIR", &client_sim_options::slot_dir,
     "slot directory, created if missing; files already in it\n"
     "(out.txt, ckpt_state) are kept, so a second run with\n"
     "the same DIR restarts the task. Default: a new\n"
     "directory under ./run/"},
    {"program", "PATH", &client_sim_options::program,
     "program to run (default: zorvath_fold beside client_sim)"},
    {"script", "FILE", &client_sim_options::script,
     "read commands from FILE instead of standard input"},
    {"window", nullptr, flag_field{&client_sim_options::window_at_start, true},
     "ask for \"<mode_window/>\" as soon as the task runs"},
    {"no-heartbeat", nullptr, flag_field{&client_sim_options::heartbeat, false},
     "send no heartbeats"},
    {"stop-on-timeout", nullptr, flag_field{&client_sim_options::stop_on_wait_timeout, true},
     "a wait that times out kills the task, and client_sim\n"
     "then exits with status 124"},
    {"prepare-only", nullptr, flag_field{&client_sim_options::prepare_only, true},
     "prepare the slot directory, print its path and exit"},
    {"task-uid", "UID", user_id_field{&client_sim_options::task_uid},
     "run the task under user id UID and its group from the\n"
     "password database (or group id UID), as a sandboxed\n"
     "client does; the slot directory and the files\n"
     "client_sim writes become UID's. Needs root"},
    {"help", nullptr, help_request{}, "show this text"},
    {"user-name", "TEXT", &init_data_values::user_name, ""},
    {"authenticator", "TEXT", &init_data_values::authenticator, ""},
    {"team-name", "TEXT", &init_data_values::team_name, ""},
    {"project-dir", "PATH", &init_data_values::project_dir, ""},
    {"boinc-dir", "PATH", &init_data_values::boinc_dir, ""},
    {"user-total-credit", "NUMBER", &init_data_values::user_total_credit, ""},
    {"user-expavg-credit", "NUMBER", &init_data_values::user_expavg_credit, ""},
    {"host-total-credit", "NUMBER", &init_data_values::host_total_credit, ""},
    {"host-expavg-credit", "NUMBER", &init_data_values::host_expavg_credit, ""},
    {"app-name", "TEXT", &init_data_values::app_name, ""},
    {"wu-name", "TEXT", &init_data_values::wu_name, ""},
    {"slot-number", "N", &init_data_values::slot, ""},
    {"os-name", "TEXT", &init_data_values::os_name, ""},
    {"wu-cpu-time", "SECONDS", &init_data_values::wu_cpu_time, "processor time of earlier runs"},
    {"checkpoint-period", "SECONDS", &init_data_values::checkpoint_period, ""},
};

// --help also answers to its letter, as most programs' help does.
constexpr char help_letter = 'h';

// getopt's value for the table's first entry; the others follow. Above any
// character, so that none is taken for a short option.
constexpr int first_option_id = 256;

// Where an option's text starts in the usage, in each of its two lists.
constexpr std::size_t running_text_column = 24;
constexpr std::size_t init_data_text_column = 30;

bool is_init_data(const option_row& row) {
    return std::holds_alternative<init_text_field>(row.target) ||
           std::holds_alternative<init_number_field>(row.target) ||
           std::holds_alternative<init_integer_field>(row.target);
}

bool parse_double_value(const char* name, const char* text, double& value) {
    char* end = nullptr;
    errno = 0;
    double parsed = std::strtod(text, &end);
    if (end == text || *end != '\0' || errno == ERANGE) {
        std::fprintf(stderr, "client_sim: --%s needs a number, not \"%s\"\n", name, text);
        return false;
    }
    value = parsed;
    return true;
}

bool parse_int_value(const char* name, const char* text, int& value) {
    char* end = nullptr;
    errno = 0;
    long parsed = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || errno == ERANGE || parsed < -2147483647L ||
        parsed > 2147483647L) {
        std::fprintf(stderr, "client_sim: --%s needs an integer, not \"%s\"\n", name, text);
        return false;
    }
    value = static_cast<int>(parsed);
    return true;
}

// Puts one option's value where the option's target says; false, with the
// reason on standard error, when the value is unusable.
struct option_setter {
    const char* name;
    const char* value;
    client_sim_options& options;

    bool operator()(text_field field) const {
        options.*field = value;
        return true;
    }
    bool operator()(flag_field flag) const {
        options.*flag.field = flag.value;
        return true;
    }
    bool operator()(user_id_field id) const {
        if (!parse_int_value(name, value, options.*id.field)) return false;
        if (options.*id.field >= 0) return true;
        std::fprintf(stderr, "client_sim: --%s needs a user id, not \"%s\"\n", name, value);
        return false;
    }
    // Never reached: parse_options answers --help before setting anything.
    bool operator()(help_request) const { return true; }
    bool operator()(init_text_field field) const {
        options.init.*field = value;
        return true;
    }
    bool operator()(init_number_field field) const {
        return parse_double_value(name, value, options.init.*field);
    }
    bool operator()(init_integer_field field) const {
        return parse_int_value(name, value, options.init.*field);
    }
};

// A number as printf's %g writes it ("12345.5", "60"), with more digits only
// where its six would not read back as the same number.
std::string number_text(double value) {
    char text[32];
    for (int digits = 6; digits < 17; ++digits) {
        std::snprintf(text, sizeof text, "%.*g", digits, value);
        if (std::strtod(text, nullptr) == value) return text;
    }
    std::snprintf(text, sizeof text, "%.17g", value);
    return text;
}

// An init-data option's default as the usage shows it.
struct default_text {
    const init_data_values& defaults;

    std::string operator()(init_text_field field) const { return "\"" + defaults.*field + "\""; }
    std::string operator()(init_number_field field) const { return number_text(defaults.*field); }
    std::string operator()(init_integer_field field) const {
        return std::to_string(defaults.*field);
    }
    template <typename other_target>
    std::string operator()(other_target) const {
        return "";
    }
};

// One option's lines of the usage: its name and value word, then its text
// from the given column on, each further line indented to that column.
std::string usage_entry(const option_row& row, std::size_t column) {
    std::string entry = "  ";
    if (std::holds_alternative<help_request>(row.target)) {
        entry += std::string("-") + help_letter + ", ";
    }
    entry += std::string("--") + row.name;
    if (row.value_word) entry += std::string(" ") + row.value_word;
    entry += ' ';
    if (entry.size() < column) entry.append(column - entry.size(), ' ');
    std::string text = row.text;
    if (is_init_data(row)) {
        if (!text.empty()) text += ' ';
        text += "[" + std::visit(default_text{init_data_values{}}, row.target) + "]";
    }
    for (const char c : text) {
        entry += c;
        if (c == '\n') entry.append(column, ' ');
    }
    return entry + "\n";
}

std::string make_usage() {
    std::string usage = R"usage(Usage: client_sim [OPTION]...
Plays the BOINC core client for one task of zorvath_fold: prepares a slot
directory (init_data.xml, an empty 8192-byte boinc_mmap_file), starts the
program there, sends a heartbeat every second, shows the task's progress,
passes on commands, and ends when the task ends, with the task's exit status
(128+N when the task was killed by signal N).

Running:
)usage";
    for (const option_row& row : option_table) {
        if (!is_init_data(row)) usage += usage_entry(row, running_text_column);
    }
    usage += "\nInit data, written to init_data.xml (defaults in brackets):\n";
    for (const option_row& row : option_table) {
        if (is_init_data(row)) usage += usage_entry(row, init_data_text_column);
    }
    usage += R"usage(  client_pid is client_sim's own process id, and shm_key is -1, so that the
  library uses the boinc_mmap_file of the slot.

Commands, one per line, run in order from the task's start. Blank lines and
lines starting with # are ignored. The library takes messages that already
wait in the channels when it starts, so the first ones need no delay:
  suspend | resume | quit | abort
                        send "<suspend/>", "<resume/>", "<quit/>" or "<abort/>"
                        on the process-control channel
  mode MODE [window_station=NAME] [desktop=NAME] [display=NAME]
                        send a graphics request. MODE is one of hide_graphics,
                        window, fullscreen, blankscreen, reread_prefs, quit,
                        unsupported, also written mode_window or <mode_window/>.
                        Names are XML-escaped; "..." keeps blanks in a word,
                        as in desktop="a b"
  raw TEXT              send TEXT, the rest of the line as it is, as a graphics
                        request (cut to 1022 characters)
  raw-unterminated TEXT fill all 1023 text bytes of the graphics request channel
                        with TEXT repeated, leaving no NUL
  wait REPLY [SECONDS]  wait up to SECONDS (default 10) for the graphics reply
                        REPLY (a mode as above, or exact text). Replies that
                        came after the previous wait ended count too
  sleep SECONDS         pause the commands
  kill [SIGNAL]         send SIGNAL (default KILL; a number or a name such as
                        TERM) to the task
  status                print the latest status line
  heartbeat on|off      resume or stop the heartbeats
  @SECONDS COMMAND      run COMMAND, in its turn, no earlier than SECONDS after
                        the task started (a script of timed steps)
A message for a busy channel waits, in order, until the task frees it. The end
of the commands does not end the session: it lasts until the task ends.
SIGINT or SIGTERM sends "<quit/>" to the task and kills it 5 s later; a second
one kills it at once.

Output, on standard output (T: seconds since the task started, 3 decimals):
  client_sim: slot DIR
  client_sim: started PROGRAM as pid PID
  sent TEXT at T s            a message was placed in its channel (TEXT as
                              placed: cut to 1022 characters, or followed by
                              "(repeated, no NUL)" for raw-unterminated)
  reply TEXT at T s           a graphics reply was taken from its channel
  control reply TEXT at T s   a process-control reply was taken
  status at T s: fraction_done F cpu_time C s checkpoint_cpu_time K s
                              each status message of the task; on a terminal
                              a progress bar shows them instead
  wait REPLY: received at T s
  wait REPLY: timed out at T s
  signal N sent to the task at T s
  task ended at T s: exit status N (how it ended)
Problems go to standard error; bad options or commands give status 2.
)usage";
    return usage;
}

}  // namespace

option_outcome parse_options(int argc, char** argv, client_sim_options& options) {
    std::vector<option> long_options;
    for (const option_row& row : option_table) {
        const int id = first_option_id + static_cast<int>(long_options.size());
        long_options.push_back(
            {row.name, row.value_word ? required_argument : no_argument, nullptr, id});
    }
    long_options.push_back({nullptr, 0, nullptr, 0});
    const char short_options[] = {help_letter, '\0'};
    // 0 rather than 1: glibc then also forgets any place inside a word that an
    // earlier parse in this process stopped at.
    optind = 0;
    opterr = 1;
    int id;
    while ((id = getopt_long(argc, argv, short_options, long_options.data(), nullptr)) != -1) {
        if (id == '?') {
            std::fprintf(stderr, "client_sim: try --help\n");
            return option_outcome::error;
        }
        const option_row* row = id == help_letter ? nullptr : &option_table[id - first_option_id];
        if (!row || std::holds_alternative<help_request>(row->target)) {
            std::fputs(client_sim_usage(), stdout);
            return option_outcome::help_shown;
        }
        if (!std::visit(option_setter{row->name, optarg, options}, row->target)) {
            return option_outcome::error;
        }
    }
    if (optind < argc) {
        std::fprintf(stderr, "client_sim: unexpected argument \"%s\"; try --help\n", argv[optind]);
        return option_outcome::error;
    }
    return option_outcome::run;
}

const char* client_sim_usage() {
    static const std::string usage = make_usage();
    return usage.c_str();
}
