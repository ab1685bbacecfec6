# Writes the damaged inputs of the reader's tests into FOLDER.
file(MAKE_DIRECTORY "${FOLDER}")
file(WRITE "${FOLDER}/empty.pub" "")
file(WRITE "${FOLDER}/not-ole.pub" "This is a plain text file that only pretends to be a Publisher document.\n")
