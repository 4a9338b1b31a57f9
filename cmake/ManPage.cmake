# Writes the manual page of one program from its own --help and --version
# (help2man), compressed as Debian wants it (gzip -9n). Run at build time:
#   cmake -DHELP2MAN=... -DPROGRAM=path -DNAME=veldo-cli -DSUMMARY="..."
#         -DOUT=man/veldo-cli.1.gz [-DSUBCOMMANDS=ON] -P ManPage.cmake
# With SUBCOMMANDS, the page gets a section per subcommand listed under
# "Subcommands:" in the program's help, holding that subcommand's --help, so
# the page follows the options as they are and cannot fall behind them.
cmake_minimum_required(VERSION 3.22)

# Text as roff that shows it as it is, line for line.
function(veldo_roff_literal text out)
  string(REPLACE "\\" "\\e" text "${text}")
  string(REPLACE "-" "\\-" text "${text}")
  string(REGEX REPLACE "(^|\n)([.'])" "\\1\\\\&\\2" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# A sanitizer build's programs answer --help as any other; a leak report at
# their exit is not the page's business.
set(ENV{ASAN_OPTIONS} "detect_leaks=0")

get_filename_component(work "${OUT}" DIRECTORY)
file(MAKE_DIRECTORY "${work}")
set(include "${OUT}.h2m")
file(WRITE "${include}" "")
if(SUBCOMMANDS)
  execute_process(COMMAND "${PROGRAM}" --help OUTPUT_VARIABLE help RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${PROGRAM} --help failed")
  endif()
  string(REGEX MATCH "\nSubcommands:\n.*" listed "${help}")
  string(REGEX MATCHALL "\n  [a-z][a-z0-9-]*" names "${listed}")
  if(NOT names)
    message(FATAL_ERROR "${PROGRAM} --help lists no subcommands")
  endif()
  file(APPEND "${include}" "[COMMANDS]\nEach command has its own options, shown here as its \\-\\-help gives them.\n")
  foreach(name IN LISTS names)
    string(STRIP "${name}" name)
    execute_process(COMMAND "${PROGRAM}" ${name} --help OUTPUT_VARIABLE sub RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
      message(FATAL_ERROR "${PROGRAM} ${name} --help failed")
    endif()
    string(STRIP "${sub}" sub)
    veldo_roff_literal("${sub}" sub)
    file(APPEND "${include}" ".SS \"${NAME} ${name}\"\n.nf\n${sub}\n.fi\n")
  endforeach()
endif()

set(include_option)
file(SIZE "${include}" include_size)
if(include_size GREATER 0)
  set(include_option "--include=${include}")
endif()
execute_process(
  COMMAND "${HELP2MAN}" --no-info --no-discard-stderr --section=1 "--name=${SUMMARY}"
          ${include_option} "--output=${OUT}.tmp" "${PROGRAM}"
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "help2man failed on ${PROGRAM}")
endif()
execute_process(COMMAND gzip -9nf "${OUT}.tmp" RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "gzip failed on ${OUT}.tmp")
endif()
file(RENAME "${OUT}.tmp.gz" "${OUT}")
file(REMOVE "${include}")
