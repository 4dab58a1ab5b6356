// The templates a project's create_work is given, held to what the program
// opens and what the application version ships: a result whose file the
// client links under another name than the program writes would upload
// nothing, and a workunit that names a file the program never opens would
// send it to every host for nothing.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "job/worker.h"
#include "scene/poster.h"

namespace {

std::string read_text(const char* path) {
    std::ifstream file(path);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

std::string without_comments(std::string text) {
    for (auto start = text.find("<!--"); start != std::string::npos; start = text.find("<!--")) {
        const auto end = text.find("-->", start);
        text.erase(start, end == std::string::npos ? std::string::npos : end + 3 - start);
    }
    return text;
}

// The contents of every <tag>…</tag> in the text, in order; the templates
// never nest a tag in itself.
std::vector<std::string> elements(const std::string& text, const std::string& tag) {
    const std::string open = "<" + tag + ">";
    const std::string close = "</" + tag + ">";
    std::vector<std::string> found;
    for (auto start = text.find(open); start != std::string::npos;) {
        const auto inner = start + open.size();
        const auto end = text.find(close, inner);
        if (end == std::string::npos) break;
        found.push_back(text.substr(inner, end - inner));
        start = text.find(open, end + close.size());
    }
    return found;
}

std::string trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return "";
    return text.substr(first, text.find_last_not_of(" \t\r\n") + 1 - first);
}

// The one <tag> of the text, trimmed; fails the test when there is not exactly one.
std::string only(const std::string& text, const std::string& tag) {
    const auto found = elements(text, tag);
    EXPECT_EQ(found.size(), 1u) << "expected one <" << tag << "> in:\n" << text;
    return found.empty() ? "" : trimmed(found.front());
}

bool has_flag(const std::string& text, const std::string& tag) {
    return text.find("<" + tag + "/>") != std::string::npos;
}

// The open names of every <file_ref> in the text.
std::set<std::string> open_names(const std::string& text) {
    std::set<std::string> names;
    for (const auto& ref : elements(text, "file_ref")) {
        for (const auto& name : elements(ref, "open_name")) names.insert(trimmed(name));
    }
    return names;
}

const std::string workunit_template = without_comments(read_text(ZF_WORKUNIT_TEMPLATE));
const std::string result_template = without_comments(read_text(ZF_RESULT_TEMPLATE));
const std::string version_xml = without_comments(read_text(ZF_VERSION_XML));
const std::string app_info_xml = without_comments(read_text(ZF_APP_INFO_XML));

// The logical names of version.xml's files, under which the client links them
// into the slot (app_info.xml names them in <open_name>).
std::set<std::string> version_logical_names() {
    std::set<std::string> names;
    for (const auto& file : elements(version_xml, "file")) {
        for (const auto& name : elements(file, "logical_name")) names.insert(trimmed(name));
    }
    return names;
}

TEST(ServerTemplates, ResultFileIsLinkedUnderTheNameTheJobWritesItsOutputTo) {
    const std::string output = only(result_template, "output_template");
    const auto files = elements(output, "file_info");
    ASSERT_EQ(files.size(), 1u) << "one output file, the job's";
    const std::string& file = files.front();
    EXPECT_EQ(only(file, "name"), "<OUTFILE_0/>");
    EXPECT_TRUE(has_flag(file, "generated_locally")) << file;
    EXPECT_TRUE(has_flag(file, "upload_when_present")) << file;
    EXPECT_EQ(only(file, "url"), "<UPLOAD_URL/>");
    EXPECT_GT(std::atof(only(file, "max_nbytes").c_str()), 0.0) << "no size bound in:\n" << file;

    const auto refs = elements(only(output, "result"), "file_ref");
    ASSERT_EQ(refs.size(), 1u) << "the result names the one output file";
    EXPECT_EQ(only(refs.front(), "file_name"), "<OUTFILE_0/>");
    EXPECT_EQ(only(refs.front(), "open_name"), output_logical_name)
        << "the client would link the result's file under another name than the one the "
           "program writes its output to: the result would be uploaded empty or missing";
}

// The program opens, besides its output and checkpoint, only the poster, and
// the application version brings that: a workunit has nothing to give it.
TEST(ServerTemplates, WorkunitNamesNoFileThatTheProgramDoesNotTakeFromIt) {
    const std::string input = only(workunit_template, "input_template");
    const std::set<std::string> read_by_program{poster_logical_name};
    const std::set<std::string> shipped_by_version = version_logical_names();
    for (const auto& name : open_names(input)) {
        EXPECT_TRUE(read_by_program.count(name))
            << "the workunit gives the program " << name << ", which it never opens";
        EXPECT_FALSE(shipped_by_version.count(name))
            << "the workunit gives the program " << name
            << ", which the application version ships already";
    }
    EXPECT_EQ(elements(input, "file_info").size(), elements(input, "file_ref").size())
        << "every input file needs its reference in <workunit>";

    const std::string workunit = only(input, "workunit");
    const double estimate = std::atof(only(workunit, "rsc_fpops_est").c_str());
    EXPECT_GT(estimate, 0.0);
    EXPECT_GT(std::atof(only(workunit, "rsc_fpops_bound").c_str()), estimate)
        << "a bound below the estimate has the client end every task";
    for (const char* bound : {"rsc_memory_bound", "rsc_disk_bound", "delay_bound"}) {
        EXPECT_GT(std::atof(only(workunit, bound).c_str()), 0.0) << bound;
    }
}

TEST(ServerTemplates, VersionShipsThePosterUnderTheNameTheSceneOpens) {
    EXPECT_TRUE(version_logical_names().count(poster_logical_name))
        << "version.xml ships no file under " << poster_logical_name
        << ": the poster phase would draw an empty background";
    EXPECT_TRUE(open_names(app_info_xml).count(poster_logical_name))
        << "app_info.xml ships no file under " << poster_logical_name;
}

}  // namespace
