#!/bin/sh
# Runs one print job with the built front end.
cd "$(dirname "$0")/.."
echo "The print front end is not there yet: the engine library was built in build/release."
