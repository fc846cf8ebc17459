# The title picture's PNG decoder on arbitrary bytes. The presentation library is not part
# of the fuzz tree, so the decoder's source (and the file reader it uses) is compiled in
# directly.
find_package(PNG)
if(PNG_FOUND)
  vantrel_fuzz(title_image
    SOURCES title_image_fuzz.cpp ${PROJECT_SOURCE_DIR}/src/presentation/title_image.cpp
            ${PROJECT_SOURCE_DIR}/src/platform/files.cpp
    DEPS PNG::PNG MAX_LEN 8192 SEEDS)
endif()
