#Writes OUT, a table of every two - letter territory 's names as CLDR' s zh and en
#locales give them(the main name first, then the short and variant ones),
#for countryKey() to read site texts by.
function(cldr_names file lang out_var)
    file(STRINGS "${file}" lines ENCODING UTF - 8 REGEX "<territory type=\"[A-Z][A-Z]\"") set(rows "") foreach (
        line IN LISTS lines) if (NOT line MATCHES
                                 "<territory type=\"([A-Z][A-Z])\"( alt=\"([a-z-]+)\")?>([^<]+)</territory>") continue()
        endif() set(code "${CMAKE_MATCH_1}") set(alt "${CMAKE_MATCH_3}") set(name "${CMAKE_MATCH_4}")
            string(REPLACE "&amp;"
                           "&" name "${name}") string(REPLACE "&apos;"
                                                              "'" name "${name}") string(REPLACE "\\"
                                                                                                 "\\\\" name "${name}")
                string(REPLACE "\""
                               "\\\"" name "${name}") set(main 0) if (alt STREQUAL "" AND lang STREQUAL "zh")
                    set(main 1) endif() string(APPEND rows "    {\"${code}\", u8\"${name}\", ${main}},\n") endforeach()
                        set($ { out_var } "${rows}" PARENT_SCOPE) endfunction()

                            cldr_names("${CLDR_MAIN_DIR}/zh.xml" zh zh_rows)
                                cldr_names("${CLDR_MAIN_DIR}/en.xml" en en_rows)
                                    file(WRITE "${OUT}.new"
                                               "// Made at build time from CLDR's territory names (zh.xml, en.xml).\n"
                                               "static const CountryName kCountryNames[] = {\n${zh_rows}${en_rows}};\n")
                                        execute_process(COMMAND ${CMAKE_COMMAND}
                                                        - E copy_if_different "${OUT}.new"
                                                                              "${OUT}")
