# Fails when a program imports a DLL that Windows does not ship: each .exe must run from a
# folder holding nothing but itself.
#   cmake -DOBJDUMP=... -DPROGRAMS="a.exe;b.exe" -P CheckImports.cmake
cmake_minimum_required(VERSION 3.25)
set(system_dlls
  advapi32.dll bcrypt.dll comctl32.dll comdlg32.dll crypt32.dll gdi32.dll kernel32.dll
  msvcrt.dll ntdll.dll ole32.dll oleaut32.dll secur32.dll shell32.dll shlwapi.dll user32.dll
  userenv.dll version.dll winmm.dll ws2_32.dll iphlpapi.dll dnsapi.dll ncrypt.dll)
set(failed "")
foreach(program ${PROGRAMS})
  if(NOT EXISTS "${program}")
    message(FATAL_ERROR "${program}: missing")
  endif()
  execute_process(COMMAND "${OBJDUMP}" -p "${program}" OUTPUT_VARIABLE dump
                  RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${program}: ${OBJDUMP} failed")
  endif()
  string(REGEX MATCHALL "DLL Name: [^\r\n]+" lines "${dump}")
  set(names "")
  foreach(line ${lines})
    string(REGEX REPLACE "DLL Name: " "" name "${line}")
    string(STRIP "${name}" name)
    string(TOLOWER "${name}" lower)
    list(APPEND names ${lower})
    # The C runtime's API sets (api-ms-win-crt-*) come with every Windows 10 and later.
    if(NOT lower IN_LIST system_dlls AND NOT lower MATCHES "^api-ms-win-")
      list(APPEND failed "${program}: ${name}")
    endif()
  endforeach()
  if(NOT names)
    list(APPEND failed "${program}: no import table found")
  endif()
  message(STATUS "${program}: ${names}")
endforeach()
if(failed)
  string(REPLACE ";" "\n  " failed "${failed}")
  message(FATAL_ERROR "DLLs that Windows does not ship:\n  ${failed}")
endif()
