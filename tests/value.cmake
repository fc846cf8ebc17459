vantrel_test(value_test SOURCES value_test.cpp DEPS value)
