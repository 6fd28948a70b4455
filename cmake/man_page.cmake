# Writes vistrel-cli's man page from its own --help, so the two never disagree.
# cmake -DCLI=<vistrel-cli> -DOUT=<vistrel-cli.1> -DVERSION=<x.y> -P man_page.cmake
set(ENV{ASAN_OPTIONS} "detect_leaks=0")
execute_process(COMMAND "${CLI}" --help OUTPUT_VARIABLE help RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${CLI} --help failed: ${result}")
endif()
# roff: a backslash is written \e, and a line may not begin with a dot or an apostrophe.
string(REPLACE "\\" "\\e" help "${help}")
string(REGEX REPLACE "(^|\n)([.'])" "\\1\\\\&\\2" help "${help}")
file(WRITE "${OUT}" ".TH VISTREL-CLI 1 \"\" \"Vistrel ${VERSION}\" \"User Commands\"
.SH NAME
vistrel-cli \\- extract still images from videos in batches, without a window
.SH DESCRIPTION
.nf
${help}.fi
.SH FILES
.TP
.I ~/.local/share/Vistrel/vistrel_settings.json
The window's options, read by vistrel-cli when no --settings is given (an installed Vistrel;
one run from a folder of its own keeps the file beside the program).
.TP
.I ~/.local/share/Vistrel/ffmpeg9
The FFmpeg 9 an installed Vistrel looks for first, then ffprobe9 beside it.
.SH SEE ALSO
.BR ffmpeg (1)
")
