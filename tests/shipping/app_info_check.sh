# shellcheck shell=bash
# Sourced by the tests of the anonymous platform's app_info.xml: what a
# volunteer's client needs of it, read without the merge script's own rules.

# check_app_info FILE DIR PLATFORM...: FILE holds the app once and one
# app_version for each PLATFORM and no other; each version's main program and
# companion carry its own platform in their names; every file a version
# refers to is declared once as a file_info and lies in DIR. Prints one line
# per fault and returns 1 if there was any.
check_app_info() {
    local file=$1 dir=$2
    shift 2
    awk -v expected="$*" -v dir="$dir" '
        function fault(text) { print "app_info: " text; faults++ }
        function text_of(line, tag) {
            sub(".*<" tag ">", "", line)
            sub("</" tag ">.*", "", line)
            return line
        }
        BEGIN { count = split(expected, platforms, " ") }
        /<app>/ { apps++ }
        /<file_info>/ { in_file = 1 }
        in_file && /<name>/ {
            name = text_of($0, "name")
            if (name in declared) fault("the file " name " is declared twice")
            declared[name] = 1
        }
        /<\/file_info>/ { in_file = 0 }
        /<app_version>/ { versions++; platform = ""; refs = ""; main = ""; companion = "" }
        /<platform>/ { platform = text_of($0, "platform") }
        /<file_name>/ { ref = text_of($0, "file_name"); refs = refs " " ref }
        /<main_program\/>/ { main = ref }
        /<open_name>graphics_app<\/open_name>/ { companion = ref }
        /<\/app_version>/ {
            if (platform == "") { fault("an app_version names no platform"); next }
            if (platform in seen) fault("two app_versions for " platform)
            seen[platform] = refs
            if (main !~ ("_" platform "$")) fault(platform "'"'"'s main program is '"'"'" main "'"'"'")
            if (companion !~ ("_" platform "$")) fault(platform "'"'"'s graphics app is '"'"'" companion "'"'"'")
        }
        END {
            if (apps != 1) fault("the app is declared " apps + 0 " times")
            for (i = 1; i <= count; i++)
                if (!(platforms[i] in seen)) fault("no app_version for " platforms[i])
            for (platform in seen) {
                known = 0
                for (i = 1; i <= count; i++) known = known || platforms[i] == platform
                if (!known) fault("an app_version for " platform ", which is not shipped")
                n = split(seen[platform], names, " ")
                for (i = 1; i <= n; i++) {
                    if (!(names[i] in declared)) fault(platform " refers to " names[i] ", which no file_info declares")
                    if ((getline line < (dir "/" names[i])) < 0) fault(platform " refers to " names[i] ", which is not in " dir)
                    close(dir "/" names[i])
                }
            }
            exit faults > 0
        }
    ' "$file"
}
