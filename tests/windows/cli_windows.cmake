# veldo-cli.exe under wine as a Windows user runs it: paths with '\' and a
# drive letter, names outside ASCII, pack / list / replace round trips, the
# names an extraction gives, files pack cannot read faithfully.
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

# A command that must fail (status 1) with a message holding both parts.
function(refused part1 part2)
  execute_process(COMMAND ${EMULATOR} ${CLI} ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE stdout
                  ERROR_VARIABLE stderr)
  string(FIND "${stderr}" "${part1}" at1)
  string(FIND "${stderr}" "${part2}" at2)
  if(NOT status EQUAL 1 OR at1 EQUAL -1 OR at2 EQUAL -1)
    message(FATAL_ERROR "veldo-cli ${ARGN}: status ${status}, want 1 and [${part1}...${part2}]\n${stdout}\n${stderr}")
  endif()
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

# Every command that names an existing file takes paths outside ASCII (the
# option checks once looked the ANSI narrow string up: "File does not exist").
set(u "${WORK}/ünï")
file(MAKE_DIRECTORY "${u}")
file(COPY_FILE "${SAMPLES}/wall8.mat" "${u}/wäll.mat")
file(COPY_FILE "${SAMPLES}/default.cmp" "${u}/défault.cmp")
file(COPY_FILE "${SAMPLES}/level.gob" "${u}/lëvel.gob")
windows_path(uwall "${u}/wäll.mat")
windows_path(ucmp "${u}/défault.cmp")
windows_path(ugob "${u}/lëvel.gob")
windows_path(uscript "${u}/wäll.veldos")
windows_path(ubuilt "${u}/bûilt.mat")
windows_path(ucell "${u}/wäll_Cell0.bmp")
windows_path(uconv "${u}/cönv.mat")
run(0 exported export "${uwall}" --cmp "${ucmp}")
expect("export" "${exported}" "Saved MTS and bmp(s): wäll.mat\n")
run(0 built build "${uscript}" --out "${ubuilt}")
expect("build" "${built}" "Saved MAT: ${ubuilt}\n")
file(READ "${u}/bûilt.mat" built_hex HEX)
file(READ "${u}/wäll.mat" wall_hex HEX)
expect("built bytes" "${built_hex}" "${wall_hex}")
run(0 converted convert "${ucell}" "${uconv}" --format INDEX --cmp "${ucmp}")
expect("convert --cmp" "${converted}" "cell 0: wäll_Cell0.bmp: PSNR inf dB (exact)\nSaved MAT: ${uconv}\n")
run(0 converted convert "${ucell}" "${uconv}" --format INDEX --cmp-container "${ugob}" --level 01wall)
expect("convert --cmp-container" "${converted}" "cell 0: wäll_Cell0.bmp: PSNR inf dB (exact)\nSaved MAT: ${uconv}\n")

# Entries whose names differ only in case outside ASCII, and names Windows
# reserves: every texture is written, under a name of its own, and the names
# are those an extraction gives on every system.
set(x "${WORK}/names")
file(MAKE_DIRECTORY "${x}/in")
foreach(entry ü.mat Ü.mat é.mat É.mat ω.mat Ω.mat д.mat Д.mat)
  file(COPY_FILE "${SAMPLES}/flags5551.mat" "${x}/in/${entry}")
endforeach()
windows_path(xin "${x}/in")
windows_path(xgob "${x}/names.gob")
windows_path(flags "${SAMPLES}/flags5551.mat")
run(0 packed pack "${xin}" "${xgob}")
foreach(entry con.mat nul.mat com1.mat aux.mat prn.mat lpt1.mat CONIN$.mat a<b|c.mat q?*.mat)
  run(0 added replace "${xgob}" "${entry}" "${flags}")
endforeach()
run(0 extracted extract "${xgob}")
set(saved "Saved MTS and bmp(s):")
expect("extract" "${extracted}" "17 File(s) selected to convert
${saved} É.mat cmp: none needed
${saved} Ü.mat cmp: none needed
${saved} é.mat as é_2.mat cmp: none needed
${saved} ü.mat as ü_2.mat cmp: none needed
${saved} Ω.mat cmp: none needed
${saved} ω.mat as ω_2.mat cmp: none needed
${saved} Д.mat cmp: none needed
${saved} д.mat as д_2.mat cmp: none needed
${saved} con.mat as con_.mat cmp: none needed
${saved} nul.mat as nul_.mat cmp: none needed
${saved} com1.mat as com1_.mat cmp: none needed
${saved} aux.mat as aux_.mat cmp: none needed
${saved} prn.mat as prn_.mat cmp: none needed
${saved} lpt1.mat as lpt1_.mat cmp: none needed
${saved} CONIN$.mat as CONIN$_.mat cmp: none needed
${saved} a<b|c.mat as a_b_c.mat cmp: none needed
${saved} q?*.mat as q__.mat cmp: none needed
-Done-
")
file(GLOB scripts RELATIVE "${x}" "${x}/*.veldos")
list(SORT scripts)
expect("scripts extracted" "${scripts}" "CONIN$_.veldos;a_b_c.veldos;aux_.veldos;com1_.veldos;con_.veldos;\
lpt1_.veldos;nul_.veldos;prn_.veldos;q__.veldos;É.veldos;Ü.veldos;é_2.veldos;ü_2.veldos;\
Ω.veldos;ω_2.veldos;Д.veldos;д_2.veldos")
file(GLOB bmps "${x}/*.bmp")
list(LENGTH bmps bmp_count)
expect("BMPs extracted" "${bmp_count}" "17")

# Files Windows cannot open as the folder lists them stop pack, naming them:
# "x.mat." would be read as x.mat, a path of 260 characters or more not at all.
string(REPEAT "d" 120 d120)
string(REPEAT "e" 150 e150)
set(odd_names "x.mat." "x.mat " "con.mat" "a?b.mat" "${d120}/${e150}.mat")
set(ends_in "ends in a dot or a space" "ends in a dot or a space" "is a device name of Windows"
            "which Windows does not allow in names" "its path is longer than the 259 characters")
foreach(odd reason IN ZIP_LISTS odd_names ends_in)
  file(REMOVE_RECURSE "${WORK}/odd")
  file(WRITE "${WORK}/odd/in/x.mat" "x")
  file(WRITE "${WORK}/odd/in/${odd}" "odd")
  windows_path(odd_in "${WORK}/odd/in")
  windows_path(odd_file "${WORK}/odd/in/${odd}")
  windows_path(odd_gob "${WORK}/odd/odd.gob")
  refused("Cannot pack \"${odd_file}\": " "${reason}" pack "${odd_in}" "${odd_gob}")
  if(EXISTS "${WORK}/odd/odd.gob")
    message(FATAL_ERROR "pack of ${odd}: a container was written")
  endif()
endforeach()

# Errors: a missing container, a name too long for its field.
run(1 missing list "Z:\\no\\such\\dir\\x.gob")
string(REPEAT "n" 128 long)
run(1 refused replace "${gob}" "${long}" "${glow}")
message(STATUS "veldo-cli under wine: all checks passed")
