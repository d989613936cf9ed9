#!/bin/sh
# Stages the two English user guides the build made where the editor's menu
# looks for them first: <data home>/Veltrane/Q57 Skelmar/User Guides/.
# Usage: tools/install-guides.sh <build folder> <data home>
# (the data home is $XDG_DATA_HOME when absolute, else ~/.local/share).
set -eu
BUILD="$1"
DEST="$2/Veltrane/Q57 Skelmar/User Guides"
mkdir -p "$DEST"
for code in EN_D EN; do
    name="Q57 Skelmar User Guide-$code.pdf"
    cp "$BUILD/guide/$name" "$DEST/$name.new"
    mv "$DEST/$name.new" "$DEST/$name"
done
echo "User guides: $DEST"
