// client_sim's command line: each kind of option lands in its own field, a
// value that cannot be used refuses the run, and --help shows every option
// with the default that a run without it really gets.
#include "tools/client_sim/options.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

// One command line and what parsing it must give; `name` is what a failure prints.
struct options_case {
    const char* name;
    std::vector<std::string> arguments;
    option_outcome outcome;
    // What the parse must have left; only for runs.
    std::function<void(const client_sim_options&)> check;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// options_case. It shows a case by its name, where the default would be a dump of the object's
// bytes.
void PrintTo(const options_case& c, std::ostream* out) { *out << c.name; }

// Builds an argv as main would get it. `arguments` is taken by value because argv needs writable
// characters, and those live only until this returns: the options must hold copies of their texts,
// as the checks read them afterwards.
option_outcome parse(std::vector<std::string> arguments, client_sim_options& options) {
    std::vector<char*> argv{const_cast<char*>("client_sim")};
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    // The closing null is in the vector but not in the count: {"--slot"} makes three entries and
    // an argc of 2.
    return parse_options(static_cast<int>(argv.size()) - 1, argv.data(), options);
}

class ClientSimOptions : public testing::TestWithParam<options_case> {};

TEST_P(ClientSimOptions, FillTheirFieldsOrRefuseTheRun) {
    const options_case& c = GetParam();
    client_sim_options options;
    // Parsing may print the usage or an error. Both captures end before the first assertion, so a
    // failing case cannot leave the output captured for the next one.
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const option_outcome outcome = parse(c.arguments, options);
    testing::internal::GetCapturedStdout();
    const std::string errors = testing::internal::GetCapturedStderr();
    ASSERT_EQ(outcome, c.outcome) << errors;
    // An empty function, given as nullptr by the cases that refuse or show help, tests false and
    // is skipped.
    if (c.check) c.check(options);
}

// The refusals sit just past what is allowed: 2147483648 is one more than a 32-bit int holds,
// 1e999 is beyond a double, and "1x" starts as a number but does not end as one. "--user" is
// ambiguous because user-name, user-total-credit and user-expavg-credit all begin with it, while
// "--checkpoint-p" fits one option only. In the last case --help wins because it comes before the
// unknown option.
INSTANTIATE_TEST_SUITE_P(
    CommandLines, ClientSimOptions,
    testing::Values(
        options_case{"texts",
                     {"--slot", "s d", "--program=p", "--script", "f", "--user-name", "Zoë",
                      "--os-name", ""},
                     option_outcome::run,
                     [](const client_sim_options& o) {
                         EXPECT_EQ(o.slot_dir, "s d");
                         EXPECT_EQ(o.program, "p");
                         EXPECT_EQ(o.script, "f");
                         EXPECT_EQ(o.init.user_name, "Zoë");
                         // An empty text is a value like any other and replaces the default,
                         // whereas an empty number is refused.
                         EXPECT_EQ(o.init.os_name, "");
                         // An option that was not given leaves its field at the default of
                         // init_data_values.
                         EXPECT_EQ(o.init.team_name, init_data_values{}.team_name);
                     }},
        options_case{"numbers and integers",
                     {"--wu-cpu-time", "110.5", "--checkpoint-period=2", "--host-expavg-credit",
                      "-1e3", "--slot-number", "-7", "--task-uid", "0"},
                     option_outcome::run,
                     [](const client_sim_options& o) {
                         EXPECT_EQ(o.init.wu_cpu_time, 110.5);
                         EXPECT_EQ(o.init.checkpoint_period, 2.0);
                         // "-1e3" follows its option as a separate argument, so a leading dash
                         // must not make it an option of its own.
                         EXPECT_EQ(o.init.host_expavg_credit, -1000.0);
                         EXPECT_EQ(o.init.slot, -7);
                         // 0 is a real user id and has to be told apart from the -1 that stands
                         // when none is given.
                         EXPECT_EQ(o.task_uid, 0);
                         EXPECT_EQ(o.init.user_total_credit, init_data_values{}.user_total_credit);
                     }},
        options_case{"flags",
                     {"--no-heartbeat", "--window", "--stop-on-timeout", "--prepare-only"},
                     option_outcome::run,
                     [](const client_sim_options& o) {
                         EXPECT_FALSE(o.heartbeat);
                         EXPECT_TRUE(o.window_at_start);
                         EXPECT_TRUE(o.stop_on_wait_timeout);
                         EXPECT_TRUE(o.prepare_only);
                     }},
        options_case{"no flags",
                     {},
                     option_outcome::run,
                     [](const client_sim_options& o) {
                         EXPECT_TRUE(o.heartbeat);
                         EXPECT_FALSE(o.window_at_start);
                         EXPECT_FALSE(o.stop_on_wait_timeout);
                         EXPECT_FALSE(o.prepare_only);
                         EXPECT_EQ(o.task_uid, -1);
                     }},
        options_case{"the last of a repeated option",
                     {"--wu-name", "a", "--wu-name", "b"},
                     option_outcome::run,
                     [](const client_sim_options& o) { EXPECT_EQ(o.init.wu_name, "b"); }},
        options_case{"an unambiguous prefix",
                     {"--checkpoint-p", "5"},
                     option_outcome::run,
                     [](const client_sim_options& o) { EXPECT_EQ(o.init.checkpoint_period, 5.0); }},
        options_case{
            "a number with trailing text", {"--wu-cpu-time", "1x"}, option_outcome::error, nullptr},
        options_case{"an empty number", {"--user-total-credit="}, option_outcome::error, nullptr},
        options_case{
            "a number out of range", {"--wu-cpu-time", "1e999"}, option_outcome::error, nullptr},
        options_case{
            "a fractional integer", {"--slot-number", "1.5"}, option_outcome::error, nullptr},
        options_case{"an integer out of range",
                     {"--slot-number", "2147483648"},
                     option_outcome::error,
                     nullptr},
        options_case{"a negative user id", {"--task-uid", "-1"}, option_outcome::error, nullptr},
        options_case{"a missing value", {"--slot"}, option_outcome::error, nullptr},
        options_case{"a value for a flag", {"--window=yes"}, option_outcome::error, nullptr},
        options_case{"an unknown option", {"--bogus"}, option_outcome::error, nullptr},
        options_case{"an ambiguous prefix", {"--user", "x"}, option_outcome::error, nullptr},
        options_case{"a stray argument", {"--window", "extra"}, option_outcome::error, nullptr},
        options_case{"help", {"--help"}, option_outcome::help_shown, nullptr},
        options_case{"help by its letter", {"-h"}, option_outcome::help_shown, nullptr},
        options_case{
            "help before an error", {"--help", "--bogus"}, option_outcome::help_shown, nullptr}));

// Compares field by field, so a member added to init_data_values must be added here too, or a
// wrong default for it would go unnoticed. Numbers are compared exactly: the default as shown must
// convert to the very same double.
bool same_init_data(const init_data_values& a, const init_data_values& b) {
    return a.user_name == b.user_name && a.authenticator == b.authenticator &&
           a.team_name == b.team_name && a.project_dir == b.project_dir &&
           a.boinc_dir == b.boinc_dir && a.user_total_credit == b.user_total_credit &&
           a.user_expavg_credit == b.user_expavg_credit &&
           a.host_total_credit == b.host_total_credit &&
           a.host_expavg_credit == b.host_expavg_credit && a.app_name == b.app_name &&
           a.wu_name == b.wu_name && a.slot == b.slot && a.os_name == b.os_name &&
           a.wu_cpu_time == b.wu_cpu_time && a.checkpoint_period == b.checkpoint_period;
}

// Each init-data option given the default that --help shows for it changes
// nothing: a default changed in one place only would show one value and
// write another.
TEST(ClientSimUsage, ShowsEachInitDataDefaultThatARunGets) {
    // Matches a whole option line: two spaces, the option, its placeholder in capitals, then a
    // description that ends in a bracketed default. Group 1 is the option's name and group 3 the
    // text between the last "[" and the closing "]", so a line ending in "[0]" gives "0".
    const std::regex option_line(R"(  --([a-z-]+) [A-Z]+ +(.*\[(.*)\]))");
    std::istringstream usage(client_sim_usage());
    std::string line;
    // Skips to the heading of the init-data section. If there is none, the stream runs out here,
    // `shown` stays empty and the comparison at the end fails.
    while (std::getline(usage, line) && line.rfind("Init data", 0) != 0) {
    }
    std::vector<std::string> shown;
    // The section ends at the first empty line.
    while (std::getline(usage, line) && !line.empty()) {
        std::smatch match;
        // Lines of another form are passed over. An option whose line has lost its default is
        // passed over as well, but is then missed in the final list.
        if (!std::regex_match(line, match, option_line)) continue;
        std::string value = match[3];
        // Text defaults may be shown in quotes, which are not part of the value: "" becomes an
        // empty text. The size test keeps a lone quote mark from counting as both ends.
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
            value = value.substr(1, value.size() - 2);
        }
        shown.push_back(match[1]);
        client_sim_options options;
        // Each option is parsed alone into fresh options, so a difference belongs to the line
        // named in the message.
        ASSERT_EQ(parse({"--" + shown.back(), value}, options), option_outcome::run) << line;
        EXPECT_TRUE(same_init_data(options.init, init_data_values{})) << line;
    }
    const std::vector<std::string> init_data_options = {"user-name",
                                                        "authenticator",
                                                        "team-name",
                                                        "project-dir",
                                                        "boinc-dir",
                                                        "user-total-credit",
                                                        "user-expavg-credit",
                                                        "host-total-credit",
                                                        "host-expavg-credit",
                                                        "app-name",
                                                        "wu-name",
                                                        "slot-number",
                                                        "os-name",
                                                        "wu-cpu-time",
                                                        "checkpoint-period"};
    // Order counts as well as presence, so a new init-data option needs its place in this list and
    // in the usage.
    EXPECT_EQ(shown, init_data_options);
}

}  // namespace
