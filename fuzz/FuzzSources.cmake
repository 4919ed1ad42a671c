# The source of a fuzz target: object_stream is ObjectStreamFuzzer.cpp. Shared by the
# fuzz build and the tests that replay the kept inputs.
function(fuzz_source target out)
  string(REPLACE "_" ";" words ${target})
  set(source "")
  foreach(word ${words})
    string(SUBSTRING ${word} 0 1 first)
    string(TOUPPER ${first} first)
    string(SUBSTRING ${word} 1 -1 rest)
    string(APPEND source ${first}${rest})
  endforeach()
  set(${out} ${PROJECT_SOURCE_DIR}/fuzz/${source}Fuzzer.cpp PARENT_SCOPE)
endfunction()
