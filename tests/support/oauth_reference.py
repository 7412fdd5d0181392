# oauthlib's OAuth 1.0 HMAC-SHA1 signatures for the cases on standard input (a JSON list of
# {method, uri, body, client_key, client_secret, token, token_secret, nonce, timestamp}), one
# signature a line, so that a test can set another implementation's beside them.
import json
import sys
from urllib.parse import unquote

from oauthlib.oauth1 import SIGNATURE_TYPE_AUTH_HEADER, Client

for case in json.load(sys.stdin):
    client = Client(case["client_key"], client_secret=case["client_secret"],
                    resource_owner_key=case["token"] or None,
                    resource_owner_secret=case["token_secret"] or None,
                    signature_type=SIGNATURE_TYPE_AUTH_HEADER,
                    nonce=case["nonce"], timestamp=case["timestamp"])
    headers = {}
    body = None
    if case["body"]:
        headers["Content-Type"] = "application/x-www-form-urlencoded"
        body = case["body"]
    _, signed, _ = client.sign(case["uri"], case["method"], body, headers)
    authorization = signed["Authorization"]
    signature = authorization.split('oauth_signature="', 1)[1].split('"', 1)[0]
    print(unquote(signature))
