// The companion's words: which catalogue the desktop's environment picks, the
// catalogues as compiled for shipping, their plural forms, and a catalogue
// file that lies.
#include "companion/companion_words.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "companion/message_catalogue.h"
#include "companion/plural_rule.h"
#include "companion/status_line.h"
#include "tests/support/case_names.h"

namespace {

// Stands in for the process environment. It is at file scope because the lookup below is handed
// over as a plain function and can carry no state of its own.
std::map<std::string, std::string> environment_now;

// Answers as getenv does: null for an unset name, otherwise a pointer into the map's own string.
// That pointer holds only until environment_now is next assigned, so a case must set its variables
// before it asks for the languages.
const char* fake_getenv(const char* name) {
    const auto found = environment_now.find(name);
    return found == environment_now.end() ? nullptr : found->second.c_str();
}

// The languages are in order of preference, and an empty list means that no catalogue is wanted.
struct environment_case {
    std::string name;
    std::map<std::string, std::string> variables;
    std::vector<std::string> languages;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name in place of its
// raw bytes.
void PrintTo(const environment_case& c, std::ostream* out) { *out << c.name; }

class DesktopLanguages : public testing::TestWithParam<environment_case> {};

TEST_P(DesktopLanguages, FollowGettextsOrder) {
    // The whole map is replaced, so no variable of an earlier case is left over.
    environment_now = GetParam().variables;
    EXPECT_EQ(desktop_languages(fake_getenv), GetParam().languages);
}

// LC_ALL beats LC_MESSAGES, which beats LANG. The encoding after the dot and the modifier after
// the @ are dropped, and a name with a country is followed by its bare language. With LANGUAGE
// "ja:zh_CN" and LANG fr_FR.UTF-8 the list's entries come first, ja, zh_CN, zh, then the locale's
// own fr_FR, fr. A name with slashes gives nothing, since a language becomes part of a catalogue's
// path.
INSTANTIATE_TEST_SUITE_P(
    Environments, DesktopLanguages,
    testing::Values(environment_case{"lang only", {{"LANG", "de_DE.UTF-8"}}, {"de_DE", "de"}},
                    environment_case{"messages over lang",
                                     {{"LANG", "de_DE.UTF-8"}, {"LC_MESSAGES", "pt_BR.UTF-8"}},
                                     {"pt_BR", "pt"}},
                    environment_case{"lc all over both",
                                     {{"LC_ALL", "ru_RU.UTF-8"}, {"LC_MESSAGES", "pl_PL.UTF-8"}},
                                     {"ru_RU", "ru"}},
                    environment_case{"language list first",
                                     {{"LANG", "fr_FR.UTF-8"}, {"LANGUAGE", "ja:zh_CN"}},
                                     {"ja", "zh_CN", "zh", "fr_FR", "fr"}},
                    environment_case{
                        "c locale ignores the list", {{"LANG", "C"}, {"LANGUAGE", "de"}}, {}},
                    environment_case{"nothing set", {}, {}},
                    environment_case{"modifier", {{"LANG", "ca_ES@valencia"}}, {"ca_ES", "ca"}},
                    environment_case{"no path in a name", {{"LANG", "../../etc/x"}}, {}}),
    zf_test::by_case_name());

// The path is worked out from the built companion's own, so these tests read the catalogues that
// belong to that build. A language without one gives an empty optional.
std::optional<message_catalogue> shipped(const std::string& language) {
    return read_message_catalogue(catalogue_path(ZF_COMPANION_PATH, language));
}

// The time is in seconds: 3725 is 3600 + 2 * 60 + 5, so 1 hour 2 minutes 5 seconds.
struct line_case {
    std::string language;
    double cpu_time;
    std::string line;
};

void PrintTo(const line_case& c, std::ostream* out) { *out << c.language; }

class ShippedCatalogues : public testing::TestWithParam<line_case> {};

TEST_P(ShippedCatalogues, GiveTheLineInTheirLanguageWithItsPluralForms) {
    companion_words words;
    words.catalogue = shipped(GetParam().language);
    // Checked first, because without a catalogue the line would fall back to English and the
    // failure would look like a wrong translation.
    ASSERT_TRUE(words.catalogue) << catalogue_path(ZF_COMPANION_PATH, GetParam().language);
    // Set by hand so that the result does not hang on the machine's locale; this is why the
    // Chinese and Japanese lines have a comma too.
    words.decimal_mark = ",";
    task_state state;
    // 45.67 percent, shown rounded to one decimal as 45,7.
    state.fraction_done = 0.4567;
    state.cpu_time = GetParam().cpu_time;
    state.suspended = true;
    EXPECT_EQ(status_line_text(state, words), GetParam().line);
}

// Plural forms: Russian and Polish have three, and 2, 5, 21, 22 and 25 fall
// into different ones; Chinese and Japanese one.
INSTANTIATE_TEST_SUITE_P(
    Languages, ShippedCatalogues,
    testing::Values(
        line_case{"de", 3725,
                  "45,7 % erledigt  1 Stunde 2 Minuten 5 Sekunden Rechenzeit  pausiert"},
        line_case{"fr", 61, "45,7 % effectués  1 minute 1 seconde de temps processeur  suspendue"},
        line_case{"es", 7322,
                  "45,7 % completado  2 horas 2 minutos 2 segundos de tiempo de "
                  "procesador  suspendida"},
        line_case{"pt_BR", 0,
                  "45,7% concluído  0 minuto 0 segundo de tempo de processador  "
                  "suspensa"},
        line_case{"ru", 21 * 3600 + 22 * 60 + 25,
                  "выполнено 45,7 %  21 час 22 минуты 25 секунд процессорного времени  "
                  "приостановлено"},
        line_case{"pl", 22 * 3600 + 5 * 60 + 1,
                  "ukończono 45,7%  22 godziny 5 minut 1 sekunda czasu procesora  wstrzymane"},
        line_case{"zh_CN", 3725, "已完成 45,7%  处理器时间 1 小时 2 分钟 5 秒  已暂停"},
        line_case{"ja", 3725, "45,7% 完了  プロセッサ時間 1 時間 2 分 5 秒  一時停止中"}),
    [](const testing::TestParamInfo<line_case>& info) { return info.param.language; });

TEST(EnglishWords, AreTheFallbackForAnyMissingCatalogue) {
    companion_words words;
    // No catalogue has this name, so the words stay without one and each message must come from
    // the built-in English.
    words.catalogue = shipped("xx");
    EXPECT_FALSE(words.catalogue);
    task_state state;
    state.user_name = "Ada";
    state.fraction_done = 0.4567;
    // 3601 seconds is 1 hour, 0 minutes and 1 second: the zero part is kept and takes the plural,
    // the ones take the singular.
    state.cpu_time = 3601;
    EXPECT_EQ(status_line_text(state, words),
              "\u2068Ada\u2069  45.7% done  1 hour 0 minutes 1 second processor time  running");
    EXPECT_EQ(waiting_for_the_task(words), "waiting for the task");
}

struct plural_case {
    std::string header;
    std::vector<std::pair<unsigned long, int>> forms;  // -1: no form
};

TEST(PluralRules, EvaluateGettextsExpressionsAndRefuseBrokenOnes) {
    const std::vector<plural_case> cases = {
        {"Plural-Forms: nplurals=3; plural=(n%10==1 && n%100!=11 ? 0 : n%10>=2 && n%10<=4 && "
         "(n%100<10 || n%100>=20) ? 1 : 2);\n",
         {{1, 0}, {2, 1}, {5, 2}, {11, 2}, {12, 2}, {21, 0}, {22, 1}, {111, 2}, {1004, 1}}},
        {"Plural-Forms: nplurals=2; plural=(n > 1);\n", {{0, 0}, {1, 0}, {2, 1}}},
        {"Plural-Forms: nplurals=1; plural=0;\n", {{0, 0}, {7, 0}}},
        {"Plural-Forms: nplurals=2; plural=!(n != 1) ? 0 : 1;\n", {{1, 0}, {3, 1}}},
        // Forms past nplurals, division by zero: no form, so English.
        {"Plural-Forms: nplurals=2; plural=n;\n", {{1, 1}, {5, -1}}},
        {"Plural-Forms: nplurals=2; plural=(n % (n - 2)) == 0;\n", {{3, 1}, {2, -1}}},
    };
    for (const plural_case& c : cases) {
        // Every header here must parse, even those that yield no form for some n: a form out of
        // range or a division by zero shows only once n is known.
        const std::optional<plural_rule> rule = plural_rule_from_header(c.header);
        ASSERT_TRUE(rule) << c.header;
        for (const auto& [n, form] : c.forms) {
            // In the first rule 111 ends in 1, but 111 % 100 is 11, so it gets form 2, while 1004
            // ends in 4 with 1004 % 100 below 10 and gets form 1. In the last rule n = 2 divides
            // by zero and has no form, while 3 % 1 == 0 gives 1.
            const std::optional<unsigned> got = plural_form(*rule, n);
            EXPECT_EQ(got ? static_cast<int>(*got) : -1, form) << c.header << " n=" << n;
        }
    }
    // Refused, so the catalogue's plural messages give way to English. A whole
    // expression followed by more must not be evaluated from its prefix.
    for (const char* broken :
         {"Plural-Forms: nplurals=2; plural=(n > 1;\n", "Plural-Forms: nplurals=2; plural=n ? 1;\n",
          "Plural-Forms: nplurals=x; plural=0;\n", "Language: de\n",
          "Plural-Forms: nplurals=2; plural=n != 1 x;\n",
          "Plural-Forms: nplurals=2; plural=(n > 1) 1;\n",
          "Plural-Forms: nplurals=2; plural=n != 1);\n",
          "Plural-Forms: nplurals=3; plural=n==1 ? 0 : 1 2;\n"}) {
        EXPECT_FALSE(plural_rule_from_header(broken)) << broken;
    }
    // The brackets balance, so only a limit on nesting or size can refuse this. A parser that
    // recursed once per bracket without one could exhaust the stack.
    const std::string deep = "Plural-Forms: nplurals=2; plural=" + std::string(100000, '(') + "n" +
                             std::string(100000, ')') + ";\n";
    EXPECT_FALSE(plural_rule_from_header(deep));
}

// The little-endian word at at, as msgfmt writes it on this machine.
std::uint32_t word_at(const std::string& bytes, std::size_t at) {
    std::uint32_t word = 0;
    // Goes from the highest byte down. The cast keeps bytes of 0x80 and above from being
    // sign-extended over the rest of the word. The caller must see to it that four bytes exist at
    // that offset.
    for (int i = 3; i >= 0; --i) word = word << 8 | static_cast<unsigned char>(bytes[at + i]);
    return word;
}

// Same messages and plural rule: nothing clipped, nothing taken from elsewhere.
bool same_catalogue(const message_catalogue& a, const message_catalogue& b) {
    // Once this has passed, both have a plural rule or neither has, so testing a alone is enough
    // before both are dereferenced.
    if (a.messages != b.messages || a.plural.has_value() != b.plural.has_value()) return false;
    return !a.plural ||
           (a.plural->forms == b.plural->forms && a.plural->expression == b.plural->expression);
}

TEST(MessageCatalogueFile, EveryCutOrBentCopyIsRefusedOrBounded) {
    std::optional<message_catalogue> good = shipped("ru");
    ASSERT_TRUE(good);
    // Read whole again as bytes, then cut at every length and bend each byte
    // of the header and tables: nothing may read past the end.
    FILE* file = std::fopen(catalogue_path(ZF_COMPANION_PATH, "ru").c_str(), "rb");
    ASSERT_NE(file, nullptr);
    std::string bytes;
    // An int, so that a byte of 0xff is not taken for EOF.
    for (int c; (c = std::fgetc(file)) != EOF;) bytes += static_cast<char>(c);
    std::fclose(file);
    const std::optional<message_catalogue> whole = parse_message_catalogue(bytes);
    ASSERT_TRUE(whole);
    EXPECT_TRUE(same_catalogue(*whole, *good));
    // The offsets below are read with word_at, which would give nonsense for a catalogue in the
    // other byte order.
    ASSERT_EQ(word_at(bytes, 0), 0x950412deu) << "not a little-endian catalogue";

    // The last string ends at the file's end (bar its NUL): a copy cut short
    // holds it clipped, and must be refused rather than show clipped words.
    std::size_t accepted_cuts = 0;
    // Lengths are collected rather than asserted one by one, so that a failure lists them all.
    std::string other_words;
    for (std::size_t length = 0; length < bytes.size(); ++length) {
        const std::optional<message_catalogue> cut =
            parse_message_catalogue(bytes.substr(0, length));
        if (!cut) continue;
        ++accepted_cuts;
        if (!same_catalogue(*cut, *good)) other_words += " " + std::to_string(length);
    }
    EXPECT_EQ(other_words, "") << "copies cut to these lengths of " << bytes.size()
                               << " bytes gave other words";
    EXPECT_LE(accepted_cuts, 1u) << "only the copy without the last NUL holds every string";

    // A string's length or offset bent past the file's end: refused. Any
    // other bent byte: parsed without reading past the end.
    const std::uint32_t count = word_at(bytes, 8);
    std::string taken;
    // The words at 12 and 16 are the offsets of the tables of original and translated strings.
    // Each entry takes 8 bytes, a length and then an offset.
    for (std::uint32_t table : {word_at(bytes, 12), word_at(bytes, 16)}) {
        for (std::uint32_t i = 0; i < count; ++i) {
            // In little-endian order bytes 3 and 7 are the top bytes of the length and the offset.
            // Setting one to 0xff makes the value at least 0xff000000, far past the file's end.
            for (std::size_t at : {table + 8 * i + 3, table + 8 * i + 7}) {
                std::string bent = bytes;
                bent[at] = static_cast<char>(0xff);
                if (parse_message_catalogue(bent)) taken += " " + std::to_string(at);
            }
        }
    }
    EXPECT_EQ(taken, "") << "copies with a string's top byte bent at these offsets were taken";
    // 28 bytes of header, then 16 for each message, 8 in either table, with room for one entry
    // more.
    for (std::size_t at = 0; at < 28 + 16 * good->messages.size() + 16 && at < bytes.size(); ++at) {
        std::string bent = bytes;
        bent[at] = static_cast<char>(0xff);
        // The result is not looked at, since a bent byte may leave a catalogue readable or not;
        // what counts is that the parser returns.
        parse_message_catalogue(bent);
    }
}

TEST(FillIn, ReachesNoFurtherThanItsValues) {
    EXPECT_EQ(fill_in("%s of %s", {"a", "b"}), "a of b");
    EXPECT_EQ(fill_in("%2$s before %1$s", {"a", "b"}), "b before a");
    // With one value only the first %s is filled. Later or numbered places without a value, other
    // conversions and a lone percent sign stay as text, so a catalogue's message cannot ask for
    // arguments that were not passed.
    EXPECT_EQ(fill_in("%s %s %3$s %d %n %", {"a"}), "a %s %3$s %d %n %");
    EXPECT_EQ(fill_in("100%%", {}), "100%");
}

}  // namespace
