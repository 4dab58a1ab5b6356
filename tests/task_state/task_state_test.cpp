/*
 * Tests the text form of a task_state in both directions: what format_task_state writes must parse
 * back to an equal state, and parse_task_state must refuse malformed text without touching its
 * output. Round trips start from typical_state and change a few fields. Parser cases start from
 * valid_text, a file written by hand, so a mistake shared by writer and parser cannot hide there.
 * Helpers edit one line or value of that text, which leaves the edit as the reason for a refusal,
 * and expect_same_state does the comparing on both sides.
 */
#include "task_state/task_state.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <limits>
#include <string>

#include "tests/support/case_names.h"

namespace {

// Sets only suspended among the flags, so a mix-up with poster_phase or finished shows. The user
// name holds a blank, which has to be escaped in the file. The refusal tests also use this state
// as the content that must survive a failed parse.
task_state typical_state() {
    task_state state;
    state.sequence = 42;
    state.written_at = 1765400000.125;
    state.writer_pid = 4321;
    state.app_name = "Zorvath@Fold";
    state.user_name = "Ada Lovelace";
    state.task_name = "fold_7_1765400000_0";
    state.fraction_done = 0.3125;
    state.cpu_time = 61.5;
    state.suspended = true;
    return state;
}

// Compares field by field so that a failure names the field. Doubles are compared exactly, since
// the text has to give back the same value and not a near one. A new field needs a line here, or
// the round trip would not notice its loss; it also belongs in valid_text, valid_text_state and
// the key list of the missing-field test.
void expect_same_state(const task_state& got, const task_state& want) {
    EXPECT_EQ(got.sequence, want.sequence);
    EXPECT_EQ(got.written_at, want.written_at);
    EXPECT_EQ(got.writer_pid, want.writer_pid);
    EXPECT_EQ(got.app_name, want.app_name);
    EXPECT_EQ(got.user_name, want.user_name);
    EXPECT_EQ(got.task_name, want.task_name);
    EXPECT_EQ(got.fraction_done, want.fraction_done);
    EXPECT_EQ(got.cpu_time, want.cpu_time);
    EXPECT_EQ(got.suspended, want.suspended);
    EXPECT_EQ(got.poster_phase, want.poster_phase);
    EXPECT_EQ(got.finished, want.finished);
}

// Hands over pointer and length rather than a C string, so a NUL byte inside the text reaches the
// parser as content instead of ending the input early.
bool parses(const std::string& text, task_state& out) {
    return parse_task_state(text.data(), text.size(), out);
}

struct round_trip_case {
    std::string name;
    task_state state;
};

// Takes a plain function pointer, so the lambdas passed in must not capture anything. Fields the
// change leaves alone keep the values of typical_state.
task_state with(void (*change)(task_state&)) {
    task_state state = typical_state();
    change(state);
    return state;
}

class TaskStateRoundTrip : public ::testing::TestWithParam<round_trip_case> {};

TEST_P(TaskStateRoundTrip, ParsingTheFormattedTextGivesTheStateBack) {
    const std::string text = format_task_state(GetParam().state);
    task_state parsed;
    ASSERT_TRUE(parses(text, parsed)) << text;
    expect_same_state(parsed, GetParam().state);
    // The parser refuses text over this bound, so even the longest names, fully escaped, have to
    // fit within it.
    EXPECT_LE(text.size(), task_state_max_bytes);
    // Whatever the names hold, the file has one field per line and only
    // visible ASCII besides the line ends and the single separating blanks.
    for (const char c : text) {
        // Plain char may be signed; as unsigned, a stray byte 0xff is reported as 255 and not as
        // -1.
        const auto byte = static_cast<unsigned char>(c);
        EXPECT_TRUE(byte == '\n' || (byte >= ' ' && byte <= '~')) << int(byte);
    }
}

INSTANTIATE_TEST_SUITE_P(
    States, TaskStateRoundTrip,
    ::testing::Values(round_trip_case{"defaults with a pid", with([](task_state& s) {
                                          s = task_state{};
                                          // A pid of 0 is refused by the parser, so a default
                                          // state needs a positive one before it can make the
                                          // round trip.
                                          s.writer_pid = 1;
                                      })},
                      round_trip_case{"typical", typical_state()},
                      round_trip_case{"every flag set", with([](task_state& s) {
                                          s.suspended = s.poster_phase = s.finished = true;
                                      })},
                      round_trip_case{"empty names", with([](task_state& s) {
                                          // An empty name still leaves its key and the separating
                                          // blank on the line; a key without that blank is
                                          // refused.
                                          s.app_name = s.user_name = s.task_name = "";
                                      })},
                      round_trip_case{"names of every byte", with([](task_state& s) {
                                          s.app_name.clear();
                                          // b + 1 runs from 1 to 255, so the name holds each byte
                                          // except NUL once and is exactly as long as a name may
                                          // be.
                                          for (int b = 0; b < 255; ++b)
                                              s.app_name += static_cast<char>(b + 1);
                                          // The explicit length 3 keeps the NUL; built from the
                                          // pointer alone, the string would end after "a".
                                          s.user_name = std::string("a\0b", 3);
                                      })},
                      round_trip_case{"names that look like fields", with([](task_state& s) {
                                          // Written raw, the newline would start a second
                                          // "finished" line, and the parser refuses a field that
                                          // comes twice.
                                          s.app_name = "x\nfinished 1";
                                          // A percent sign must itself be escaped: left raw, "%41"
                                          // would come back as "A", and the percent before the
                                          // blank would be a broken escape.
                                          s.user_name = "%41 100% \r\n";
                                      })},
                      round_trip_case{"longest names of escaped bytes", with([](task_state& s) {
                                          // Every byte of these names needs an escape of three
                                          // characters, so each name takes 3 * 255 = 765
                                          // characters and the three together 2295. This is the
                                          // case that presses on the size bound.
                                          s.app_name = std::string(255, '\n');
                                          s.user_name = std::string(255, '\xff');
                                          s.task_name = std::string(255, '%');
                                      })},
                      round_trip_case{"utf-8 names", with([](task_state& s) {
                                          // Characters outside ASCII are escaped byte by byte: the
                                          // second letter is the two bytes C3 BC and so becomes
                                          // two escapes.
                                          s.user_name = "J\xc3\xbcrgen \xe6\x9d\xb1";
                                          s.task_name = "\xe8\xa8\x88\xe7\xae\x97_0";
                                      })},
                      round_trip_case{"largest numbers", with([](task_state& s) {
                                          // The largest value is 18446744073709551615; the Numbers
                                          // cases below show that one more is refused. INT_MAX and
                                          // a fraction of exactly 1 are upper edges in the same
                                          // way.
                                          s.sequence = std::numeric_limits<std::uint64_t>::max();
                                          s.writer_pid = INT_MAX;
                                          s.fraction_done = 1;
                                          s.cpu_time = std::numeric_limits<double>::max();
                                          s.written_at = std::numeric_limits<double>::max();
                                      })},
                      round_trip_case{"awkward fractions", with([](task_state& s) {
                                          // The sum is 0.30000000000000004 and not 0.3, so a
                                          // writer that rounds to 15 digits would give back a
                                          // different double and fail the exact comparison.
                                          s.fraction_done = 0.1 + 0.2;
                                          s.cpu_time = 1.0 / 3.0;
                                          s.written_at = 1e-300;
                                      })},
                      // Not subnormals: every process that links the BOINC library
                      // flushes them to zero (see decimal_text.cpp).
                      round_trip_case{"smallest positive numbers", with([](task_state& s) {
                                          s.fraction_done = std::numeric_limits<double>::min();
                                          s.cpu_time = std::numeric_limits<double>::min();
                                      })}),
    zf_test::by_case_name());

// A valid file, written out so that edits to it read as the faults they make.
const std::string valid_text =
    "zorvath_fold_task_state 2\n"
    "sequence 7\n"
    "written_at 1765400000.5\n"
    "writer_pid 99\n"
    "app_name Zorvath@Fold\n"
    "user_name Ada%20Lovelace\n"
    "task_name wu%E2%80%947_0\n"
    "fraction_done 0.5\n"
    "cpu_time 12.25\n"
    "suspended 0\n"
    "poster_phase 1\n"
    "finished 0\n";

// valid_text with the line of `key` replaced by `line` ("" removes it).
std::string with_line(const std::string& key, const std::string& line) {
    // The newline in front ties the key to the start of a line, and the + 1 steps over it. The key
    // must be a field of valid_text: for an unknown one find gives npos, the + 1 wraps to 0, and
    // the format line would be replaced instead.
    const std::size_t start = valid_text.find("\n" + key + " ") + 1;
    // One past the line's own newline, so the replacement has to bring its own. For "finished",
    // the last line, this is the size of the text and the remainder is empty.
    const std::size_t end = valid_text.find('\n', start) + 1;
    return valid_text.substr(0, start) + line + valid_text.substr(end);
}

// A name value of `count` escaped newlines: `count` bytes once decoded.
std::string escaped_newlines(int count) {
    // Each escape is three characters of text but one byte of name, so a count of 255 gives 765
    // characters.
    std::string value;
    for (int i = 0; i < count; ++i) value += "%0A";
    return value;
}

// Keeps the key and its blank even when the value is empty, unlike with_line with "", which
// removes the whole line.
std::string with_value(const std::string& key, const std::string& value) {
    return with_line(key, key + " " + value + "\n");
}

TEST(TaskStateText, ReadsAHandWrittenFile) {
    task_state parsed;
    ASSERT_TRUE(parses(valid_text, parsed));
    EXPECT_EQ(parsed.sequence, 7u);
    EXPECT_EQ(parsed.written_at, 1765400000.5);
    EXPECT_EQ(parsed.writer_pid, 99);
    EXPECT_EQ(parsed.app_name, "Zorvath@Fold");
    EXPECT_EQ(parsed.user_name, "Ada Lovelace");
    EXPECT_EQ(parsed.task_name, "wu\u20147_0");
    EXPECT_EQ(parsed.fraction_done, 0.5);
    EXPECT_EQ(parsed.cpu_time, 12.25);
    EXPECT_FALSE(parsed.suspended);
    EXPECT_TRUE(parsed.poster_phase);
    EXPECT_FALSE(parsed.finished);
}

struct text_case {
    std::string name;
    std::string text;
};

// What valid_text says, field by field.
task_state valid_text_state() {
    // suspended and finished are left at their defaults, which have to be false to match the zeros
    // in valid_text.
    task_state state;
    state.sequence = 7;
    state.written_at = 1765400000.5;
    state.writer_pid = 99;
    state.app_name = "Zorvath@Fold";
    state.user_name = "Ada Lovelace";
    state.task_name = "wu\u20147_0";
    state.fraction_done = 0.5;
    state.cpu_time = 12.25;
    state.poster_phase = true;
    return state;
}

task_state valid_text_state_with(void (*change)(task_state&)) {
    task_state state = valid_text_state();
    change(state);
    return state;
}

// valid_text grown to `size` bytes by zeros after its processor time's last
// digit: the same value, so that only the size can make it invalid.
std::string valid_text_of_size(std::size_t size) {
    // "12.25" is already counted in valid_text.size(), so adding the difference in zeros gives
    // exactly size bytes. The size must not be below that of valid_text, because the unsigned
    // subtraction would wrap.
    return with_value("cpu_time", "12.25" + std::string(size - valid_text.size(), '0'));
}

struct valid_text_case {
    std::string name;
    std::string text;
    task_state decoded;
};

class ValidTaskStateText : public ::testing::TestWithParam<valid_text_case> {};

TEST_P(ValidTaskStateText, IsAcceptedAndDecoded) {
    task_state parsed;
    ASSERT_TRUE(parses(GetParam().text, parsed)) << GetParam().text;
    expect_same_state(parsed, GetParam().decoded);
}

// Several of these are the accepted side of a limit whose refused side stands further down: 255
// name bytes against 256, a fraction of 1 against 1.0000000001, the size bound against one byte
// more. The name limit counts decoded bytes, so the 765 characters of the escaped name still pass.
INSTANTIATE_TEST_SUITE_P(
    Texts, ValidTaskStateText,
    ::testing::Values(
        valid_text_case{"fields in another order",
                        "zorvath_fold_task_state 2\nfinished 0\nposter_phase 1\nsuspended 0\n"
                        "cpu_time 12.25\nfraction_done 0.5\ntask_name z\nuser_name x\n"
                        "app_name y\nwriter_pid 99\nwritten_at 1\nsequence 7\n",
                        valid_text_state_with([](task_state& s) {
                            // Three different names make it visible if a value lands in the wrong
                            // name field when the lines come in reverse order.
                            s.task_name = "z";
                            s.user_name = "x";
                            s.app_name = "y";
                            s.written_at = 1;
                        })},
        valid_text_case{"lower case escapes", with_value("user_name", "a%0ab%ff"),
                        valid_text_state_with([](task_state& s) { s.user_name = "a\nb\xff"; })},
        valid_text_case{"empty user name", with_value("user_name", ""),
                        valid_text_state_with([](task_state& s) { s.user_name.clear(); })},
        valid_text_case{"exponent", with_value("cpu_time", "1.5e3"),
                        valid_text_state_with([](task_state& s) { s.cpu_time = 1500; })},
        valid_text_case{"integral fraction", with_value("fraction_done", "1"),
                        valid_text_state_with([](task_state& s) { s.fraction_done = 1; })},
        valid_text_case{"zero cpu time", with_value("cpu_time", "0"),
                        valid_text_state_with([](task_state& s) { s.cpu_time = 0; })},
        valid_text_case{
            "name of 255 escaped bytes", with_value("app_name", escaped_newlines(255)),
            valid_text_state_with([](task_state& s) { s.app_name = std::string(255, '\n'); })},
        valid_text_case{"exactly the size bound", valid_text_of_size(task_state_max_bytes),
                        valid_text_state()}),
    zf_test::by_case_name());

// Shared by the Framing, Duplicates, Numbers and Names suites below, so each of their texts is
// also checked for leaving the output alone.
class InvalidTaskStateText : public ::testing::TestWithParam<text_case> {};

TEST_P(InvalidTaskStateText, IsRefusedAndLeavesTheOutputAlone) {
    // The output starts with values other than those in valid_text, such as sequence 42 against 7
    // and pid 4321 against 99. A parser that stored fields as it went and failed later would be
    // caught.
    task_state out = typical_state();
    EXPECT_FALSE(parses(GetParam().text, out));
    expect_same_state(out, typical_state());
}

// Cuts out the first occurrence only; the part has to occur in the text.
std::string removing(const std::string& text, const std::string& part) {
    const std::size_t at = text.find(part);
    return text.substr(0, at) + text.substr(at + part.size());
}

// The format line is 26 bytes long, 23 for the word, then a blank, the digit and the newline, so
// substr(26) leaves just the field lines. A longer format line, say with a version of two digits,
// would need a new offset in these cases.
INSTANTIATE_TEST_SUITE_P(
    Framing, InvalidTaskStateText,
    ::testing::Values(
        text_case{"empty", ""}, text_case{"format line only", "zorvath_fold_task_state 2\n"},
        text_case{"no format line", removing(valid_text, "zorvath_fold_task_state 2\n")},
        // The first version had no task name; its readers refuse this one's files alike.
        text_case{"other version", "zorvath_fold_task_state 1\n" + valid_text.substr(26)},
        text_case{"first version's fields",
                  "zorvath_fold_task_state 1\n" + with_line("task_name", "").substr(26)},
        text_case{"format line not first",
                  with_line("sequence", "sequence 7\nzorvath_fold_task_state 2\n").substr(26)},
        text_case{"format line twice", valid_text + "zorvath_fold_task_state 2\n"},
        text_case{"no final newline", valid_text.substr(0, valid_text.size() - 1)},
        text_case{"empty line at the end", valid_text + "\n"},
        text_case{"empty line inside", with_line("cpu_time", "cpu_time 1\n\n")},
        text_case{"carriage returns", with_value("finished", "0\r")},
        text_case{"unknown key", valid_text + "colour red\n"},
        text_case{"unknown key without value", valid_text + "colour\n"},
        text_case{"key in capitals", with_line("finished", "FINISHED 0\n")},
        text_case{"key without value or blank", with_line("finished", "finished\n")},
        text_case{"two blanks", with_line("finished", "finished  0\n")},
        text_case{"tab for blank", with_line("finished", "finished\t0\n")},
        text_case{"trailing blank", with_value("finished", "0 ")},
        text_case{"nul byte in a line", with_value("sequence", std::string("7\0", 2))},
        // Valid but for its size, as "exactly the size bound" among the valid texts shows.
        text_case{"one byte over the size bound", valid_text_of_size(task_state_max_bytes + 1)}),
    zf_test::by_case_name());

// Two of these repeat the very value already in valid_text, so a second line is refused even when
// it agrees with the first, not only when it contradicts it.
INSTANTIATE_TEST_SUITE_P(
    Duplicates, InvalidTaskStateText,
    ::testing::Values(text_case{"sequence twice", valid_text + "sequence 7\n"},
                      text_case{"finished twice", valid_text + "finished 1\n"},
                      text_case{"user name twice", valid_text + "user_name Ada%20Lovelace\n"},
                      text_case{"task name twice", valid_text + "task_name wu_7_0\n"}),
    zf_test::by_case_name());

// The overflow cases lie one past the type's range: 2147483648 is INT_MAX + 1 and
// 18446744073709551616 is 2 to the 64th. NaN needs its own cases because it is neither below 0 nor
// above 1, so a check that only looks for those two would let it in. Hexadecimal, a leading plus,
// "inf" and "nan" are forms that strtod accepts and this format does not.
INSTANTIATE_TEST_SUITE_P(
    Numbers, InvalidTaskStateText,
    ::testing::Values(text_case{"fraction below zero", with_value("fraction_done", "-0.0001")},
                      text_case{"fraction above one", with_value("fraction_done", "1.0000000001")},
                      text_case{"fraction nan", with_value("fraction_done", "nan")},
                      text_case{"fraction infinity", with_value("fraction_done", "inf")},
                      text_case{"fraction empty", with_value("fraction_done", "")},
                      text_case{"cpu time negative", with_value("cpu_time", "-1")},
                      text_case{"cpu time nan", with_value("cpu_time", "NaN")},
                      text_case{"cpu time infinity", with_value("cpu_time", "infinity")},
                      text_case{"cpu time overflows", with_value("cpu_time", "1e999")},
                      text_case{"cpu time hexadecimal", with_value("cpu_time", "0x1p3")},
                      text_case{"cpu time with plus", with_value("cpu_time", "+1")},
                      text_case{"cpu time with comma", with_value("cpu_time", "1,5")},
                      text_case{"cpu time with unit", with_value("cpu_time", "12s")},
                      text_case{"written at minus infinity", with_value("written_at", "-inf")},
                      text_case{"written at negative", with_value("written_at", "-5")},
                      text_case{"pid zero", with_value("writer_pid", "0")},
                      text_case{"pid negative", with_value("writer_pid", "-99")},
                      text_case{"pid beyond int", with_value("writer_pid", "2147483648")},
                      text_case{"pid fractional", with_value("writer_pid", "99.5")},
                      text_case{"pid with leading blank", with_value("writer_pid", " 99")},
                      text_case{"sequence negative", with_value("sequence", "-1")},
                      text_case{"sequence overflows",
                                with_value("sequence", "18446744073709551616")},
                      text_case{"sequence with plus", with_value("sequence", "+7")},
                      text_case{"sequence hexadecimal", with_value("sequence", "0x7")},
                      text_case{"flag two", with_value("suspended", "2")},
                      text_case{"flag word", with_value("suspended", "true")},
                      text_case{"flag empty", with_value("suspended", "")},
                      text_case{"flag padded", with_value("suspended", "01")}),
    zf_test::by_case_name());

// Blanks, control bytes, delete and bytes above ASCII count only when escaped. In "ab%4" and "ab%"
// the line ends before the escape has its two digits, so the decoder must not reach into the next
// line for them. The limit of 255 applies to raw and escaped names alike: 256 is refused whether
// it takes 256 or 768 characters.
INSTANTIATE_TEST_SUITE_P(
    Names, InvalidTaskStateText,
    ::testing::Values(text_case{"raw control byte", with_value("user_name", "Ada\x07")},
                      text_case{"raw escape sequence", with_value("user_name", "\x1b[2J")},
                      text_case{"raw delete", with_value("user_name", "a\x7f")},
                      text_case{"raw high byte", with_value("user_name", "J\xc3\xbcrgen")},
                      text_case{"raw blank", with_value("user_name", "Ada Lovelace")},
                      text_case{"escape not hexadecimal", with_value("user_name", "%G1")},
                      text_case{"escape cut short", with_value("user_name", "ab%4")},
                      text_case{"percent at the end", with_value("user_name", "ab%")},
                      text_case{"name of 256 bytes", with_value("app_name", std::string(256, 'a'))},
                      text_case{"name of 256 escaped bytes",
                                with_value("app_name", escaped_newlines(256))}),
    zf_test::by_case_name());

TEST(TaskStateText, EveryMissingFieldMakesTheFileInvalid) {
    // Lists every field of the format, since no default may stand in for an absent one. A key
    // added to the format has to be added here too.
    for (const char* key :
         {"sequence", "written_at", "writer_pid", "app_name", "user_name", "task_name",
          "fraction_done", "cpu_time", "suspended", "poster_phase", "finished"}) {
        task_state out;
        EXPECT_FALSE(parses(with_line(key, ""), out)) << key;
    }
}

// A reader that catches a file half written sees a prefix of it: every
// prefix but the whole file must be refused.
TEST(TaskStateText, EveryTruncationIsRefused) {
    // A cut can leave a believable value, such as 61 from 61.5, so the parser has to rely on the
    // final newline and on the presence of all fields.
    const std::string text = format_task_state(typical_state());
    // Runs from the empty file to the text that lacks only its last newline.
    for (std::size_t size = 0; size < text.size(); ++size) {
        task_state out;
        // The rest of the text still lies in memory behind the given size, so a parser that read
        // past its length could find the missing bytes and accept the prefix.
        EXPECT_FALSE(parse_task_state(text.data(), size, out)) << "first " << size << " bytes";
    }
}

}  // namespace
