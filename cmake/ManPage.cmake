# Writes the tool's man page from its own --help, so the two never disagree.
#   cmake -DTOOL=<lume-harmonize> -DOUT=<file.1> -DVERSION=<x.y.z> -P ManPage.cmake
execute_process(COMMAND "${TOOL}" --help OUTPUT_VARIABLE help RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "${TOOL} --help failed (${status})")
endif()
# roff reads a backslash as an escape and a line opening with . or ' as a request.
string(REPLACE "\\" "\\e" help "${help}")
string(REGEX REPLACE "(^|\n)([.'])" "\\1\\\\&\\2" help "${help}")
file(WRITE "${OUT}" ".TH LUME-HARMONIZE 1 \"\" \"Lume Harmonizer ${VERSION}\" \"User Commands\"
.SH NAME
lume-harmonize \\- run the Lume Harmonizer over audio files
.SH DESCRIPTION
.nf
${help}.fi
.SH SEE ALSO
The plug-ins: /usr/lib/vst3/Lume Harmonizer.vst3, /usr/lib/lv2/Lume Harmonizer.lv2;
the standalone app: lume-harmonizer.
")
