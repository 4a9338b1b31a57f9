# veldo-cli.exe under wine as a Windows user runs it: paths with '\' and a
# drive letter, names outside ASCII, pack / list / replace round trips.
# cmake -DCLI=veldo-cli.exe -DEMULATOR=wine64 -DSAMPLES=dir -DWORK=dir -P cli_windows.cmake
cmake_minimum_required(VERSION 3.22)

# The Windows form of a path of this machine: wine shows "/" as drive Z:.
function(windows_path out path)
  string(REPLACE "/" "\\" p "${path}")
  set(${out} "Z:${p}" PARENT_SCOPE)
endfunction()

function(run expect_status out)
  execute_process(COMMAND ${EMULATOR} ${CLI} ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE stdout
                  ERROR_VARIABLE stderr)
  if(NOT status EQUAL expect_status)
    message(FATAL_ERROR "veldo-cli ${ARGN}: status ${status}, want ${expect_status}\n${stdout}\n${stderr}")
  endif()
  string(REPLACE "\r\n" "\n" stdout "${stdout}")
  set(${out} "${stdout}" PARENT_SCOPE)
endfunction()

function(expect what have want)
  if(NOT "${have}" STREQUAL "${want}")
    message(FATAL_ERROR "${what}: have\n[${have}]\nwant\n[${want}]")
  endif()
endfunction()

file(REMOVE_RECURSE "${WORK}")
set(name "téxture 漢.mat") # UTF-8 here and in the file system
file(MAKE_DIRECTORY "${WORK}/in/sub" "${WORK}/über")
file(COPY_FILE "${SAMPLES}/wall8.mat" "${WORK}/in/sub/${name}")
file(COPY_FILE "${SAMPLES}/floor16.mat" "${WORK}/in/a.mat")

run(0 version --version)
expect("--version" "${version}" "veldo-cli 1.4.1\n")

# info through a drive-letter path with backslashes, same report as the sample's.
windows_path(wall "${SAMPLES}/wall8.mat")
run(0 info_win info "${wall}")
string(SUBSTRING "${info_win}" 0 20 head)
expect("info by Z:\\ path" "${head}" "HEADER\nMAT \nver: 50\n")

# pack a folder holding a non-ASCII name into a non-ASCII folder.
windows_path(in "${WORK}/in")
windows_path(gob "${WORK}/über/level.gob")
run(0 packed pack "${in}" "${gob}")
file(SIZE "${SAMPLES}/floor16.mat" floor)
math(EXPR second "16 + 2 * 136 + ${floor}")
run(0 listed list "${gob}")
expect("list after pack" "${listed}" "a.mat\t288\nsub\\${name}\t${second}\n")
file(READ "${WORK}/über/level.gob" packed_hex HEX OFFSET ${second})
file(READ "${SAMPLES}/wall8.mat" wall_hex HEX)
expect("packed bytes of ${name}" "${packed_hex}" "${wall_hex}")

# replace an entry named with '/', from a file with a non-ASCII name.
file(COPY_FILE "${SAMPLES}/glow32.mat" "${WORK}/über/glöw.mat")
windows_path(glow "${WORK}/über/glöw.mat")
run(0 replaced replace "${gob}" "sub/${name}" "${glow}")
run(0 listed list "${gob}")
expect("list after replace" "${listed}" "a.mat\t288\nsub\\${name}\t${second}\n")
file(READ "${WORK}/über/level.gob" packed_hex HEX OFFSET ${second})
file(READ "${SAMPLES}/glow32.mat" glow_hex HEX)
expect("replaced bytes" "${packed_hex}" "${glow_hex}")

# Errors: a missing container, a name too long for its field.
run(1 missing list "Z:\\no\\such\\dir\\x.gob")
string(REPEAT "n" 128 long)
run(1 refused replace "${gob}" "${long}" "${glow}")
message(STATUS "veldo-cli under wine: all checks passed")
