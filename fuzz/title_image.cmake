# The title picture's PNG decoder on arbitrary bytes.
vantrel_fuzz(title_image SOURCES title_image_fuzz.cpp DEPS platform_png MAX_LEN 8192 SEEDS)
