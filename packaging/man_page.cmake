# cmake -DOXA=PROGRAM -DVERSION=V -DOUT=FILE -P man_page.cmake: the oxa(1) manual page, written
# from the program's own help texts, so that the page and the options cannot drift apart.
function(help_of out)
  execute_process(COMMAND ${OXA} ${ARGN} --help OUTPUT_VARIABLE text RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${OXA} ${ARGN} --help failed")
  endif()
  # troff: a backslash is written \e, and a line must not start with a control character.
  string(REPLACE "\\" "\\e" text "${text}")
  string(REGEX REPLACE "(^|\n)([.'])" "\\1\\\\&\\2" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

help_of(overview)
set(page ".TH OXA 1 \"\" \"oxa ${VERSION}\" \"User Commands\"
.SH NAME
oxa \\- print documents through the oxa render plug-in, inspect and decode printer streams
.SH SYNOPSIS
.B oxa print
[\\fIFILE\\fR...] [\\fIoptions\\fR]
.br
.B oxa inspect
\\fIJOB.prn\\fR [\\fIoptions\\fR]
.br
.B oxa decode
\\fIJOB.prn\\fR \\fB\\-o\\fR \\fIDIR\\fR
.SH DESCRIPTION
.nf
${overview}.fi
")
foreach(command print inspect decode)
  help_of(text ${command})
  string(TOUPPER ${command} title)
  string(APPEND page ".SH ${title}\n.nf\n${text}.fi\n")
endforeach()
string(APPEND page ".SH SEE ALSO
.BR rastertooxa (8),
.BR lp (1)
")
file(WRITE ${OUT} "${page}")
