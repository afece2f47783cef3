# shellcheck shell=bash
# SPDX-License-Identifier: MIT
#
# Sourced by .ci/in-root.sh and .ci/debian.sh: the variables that CI takes
# from the machine into a root, and there to the builder, where they are
# set: CI, and the proxy settings (the environment's, and npm's).
# shellcheck disable=SC2034 # for the scripts that source this
passed_variables=(CI http_proxy https_proxy ftp_proxy all_proxy no_proxy
    HTTP_PROXY HTTPS_PROXY FTP_PROXY ALL_PROXY NO_PROXY
    npm_config_proxy npm_config_https_proxy npm_config_noproxy)
# And into a root, for its root alone (.ci/jobs.sh): the file descriptor
# of the machine's tokens, and the processors that CI may use.
# shellcheck disable=SC2034 # for the scripts that source this
root_variables=(TOLVA_HELLO_CI_TOKENS TOLVA_HELLO_CI_PROCESSORS)
