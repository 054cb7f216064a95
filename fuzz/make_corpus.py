#!/usr/bin/env python3
"""Writes the seed corpora from the documents the tests use. Run from fuzz/."""
import os

OPS = ["SendSimpleByApikey", "SendSimpleByLoginInfo", "SendArrayByApikey", "SendArrayByLoginInfo",
       "GetStatusByApikey", "GetStatusByLoginInfo", "CancelByApikey", "CancelByLoginInfo",
       "ReceiveByApikey", "ReceiveByLoginInfo", "RemainCreditByApiKey", "RemainCreditByLoginInfo"]
NS = "http://api.tolumbra.com/webservices/"
ENV = "http://schemas.xmlsoap.org/soap/envelope/"


def write(target, name, data):
    folder = os.path.join("corpus", target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data if isinstance(data, bytes) else data.encode("utf-8"))


def envelope(op, result, status=0, text="OK", header=""):
    return ('<?xml version="1.0" encoding="utf-8"?><soap:Envelope xmlns:soap="%s">%s<soap:Body>'
            '<%sResponse xmlns="%s"><%sResult>%s</%sResult><status>%d</status>'
            '<statusmessage>%s</statusmessage></%sResponse></soap:Body></soap:Envelope>'
            % (ENV, header, op, NS, op, result, op, status, text, op))


def results(op):
    if op.startswith("Send"):
        return "<long>12</long><long>$1F</long>"
    if op.startswith(("GetStatus", "Cancel")):
        return "<int>1</int><int> 2 </int><int>0x3</int>"
    if op.startswith("Receive"):
        return ("<ApiReceive><messageid> 7</messageid><message>salam</message><sender>3000</sender>"
                "<receptor>0912</receptor><date>1600000000</date></ApiReceive><ApiReceive/>")
    return " 1500 "


def response_reader():
    for i, op in enumerate(OPS):
        write("response_reader", "%02d-%s" % (i, op), bytes([i]) + envelope(op, results(op)).encode())
    credit = OPS.index("RemainCreditByApiKey")
    seeds = {
        "fault": '<soap:Envelope xmlns:soap="%s"><soap:Body><soap:Fault><faultcode>soap:Server</faultcode>'
                 '<faultstring>bad key</faultstring><faultactor>a</faultactor><detail><x>1</x><y/></detail>'
                 '</soap:Fault></soap:Body></soap:Envelope>' % ENV,
        "must-understand": envelope("RemainCreditByApiKey", "1", header='<soap:Header><h mustUnderstand="true"/>'
                                    '<g soap:mustUnderstand="1"/></soap:Header>'),
        "href": '<soap:Envelope xmlns:soap="%s"><soap:Body><r><RemainCreditByApiKeyResult href="#a"/>'
                '<status href="#b"/><statusmessage>x</statusmessage></r><v id="a">5</v><v id="b">$10</v>'
                '</soap:Body></soap:Envelope>' % ENV,
        "soap12": '<e:Envelope xmlns:e="http://www.w3.org/2003/05/soap-envelope"><e:Body/></e:Envelope>',
        "no-result": '<soap:Envelope xmlns:soap="%s"><soap:Body><r><a>1</a><b>2</b></r></soap:Body>'
                     '</soap:Envelope>' % ENV,
        "entities": '<!DOCTYPE x [<!ENTITY e "text"><!ENTITY f "&e;&e;">]><soap:Envelope xmlns:soap="%s">'
                    '<soap:Body><r><status>&f;</status><statusmessage a="&f;">&e;<![CDATA[c]]></statusmessage>'
                    '</r></soap:Body></soap:Envelope>' % ENV,
    }
    for name, body in seeds.items():
        write("response_reader", name, bytes([credit]) + body.encode())
    write("response_reader", "utf16", bytes([credit]) + envelope("RemainCreditByApiKey", "9")
          .replace('encoding="utf-8"', 'encoding="utf-16"').encode("utf-16"))


def description(endpoint="http://127.0.0.1:8080/soap/v1.asmx"):
    ops = "".join('<wsdl:operation name="%s"><soap:operation soapAction="%s%s" style="document"/>'
                  '<wsdl:input><soap:body use="literal"/></wsdl:input><wsdl:output><soap:body use="literal"/>'
                  '</wsdl:output></wsdl:operation>\n' % (op, NS, op) for op in OPS)
    return ('<?xml version="1.0" encoding="utf-8"?>\n<wsdl:definitions xmlns:soap="http://schemas.xmlsoap.org/wsdl/soap/" '
            'xmlns:soap12="http://schemas.xmlsoap.org/wsdl/soap12/" xmlns:http="http://schemas.xmlsoap.org/wsdl/http/" '
            'xmlns:tns="%s" targetNamespace="%s" xmlns:wsdl="http://schemas.xmlsoap.org/wsdl/">\n'
            '<wsdl:binding name="v1Soap" type="tns:v1Soap"><soap:binding transport="http://schemas.xmlsoap.org/soap/http"/>\n'
            '%s</wsdl:binding>\n<wsdl:binding name="v1HttpGet" type="tns:v1"><http:binding verb="GET"/></wsdl:binding>\n'
            '<wsdl:service name="v1"><wsdl:port name="v1Soap" binding="tns:v1Soap"><soap:address location="%s"/></wsdl:port>'
            '<wsdl:port name="v1Soap12" binding="tns:v1Soap12"><soap12:address location="%s12"/></wsdl:port>'
            '<wsdl:port name="v1HttpGet" binding="tns:v1HttpGet"/></wsdl:service>\n</wsdl:definitions>\n'
            % (NS, NS, ops, endpoint, endpoint))


def descriptions():
    write("description", "service", description())
    write("description", "self-import", description().replace(
        '<wsdl:binding name="v1Soap"', '<wsdl:import location="description.wsdl"/><wsdl:import location=""/>'
        '<wsdl:binding name="v1Soap"', 1))
    write("description", "remote-import",
          '<definitions xmlns="http://schemas.xmlsoap.org/wsdl/"><import location="http://127.0.0.1:9/x.wsdl"/>'
          '<service name="v1"><port name="v1Soap" binding="b"/></service></definitions>')
    write("description", "attribute-entities",
          '<!DOCTYPE d [<!ENTITY h "http://127.0.0.1"><!ENTITY p "&h;:80">]>'
          '<definitions xmlns="http://schemas.xmlsoap.org/wsdl/" xmlns:s="http://schemas.xmlsoap.org/wsdl/soap/">'
          '<service name="v1"><port name="v1Soap"><s:address location="&p;/a?b=&amp;c"/></port></service></definitions>')
    write("description", "not-definitions", '<html><body>moved</body></html>')


def split_url():
    for i, url in enumerate(["http://127.0.0.1:8080/soap/v1.asmx?wsdl", "https://api.tolumbra.com",
                             "HTTP://user:pw@host/p#frag", "http://[::1]:99/x", "ftp://h/", "http://",
                             "https://h:0/", "http://h:65536/", "http://h/a b?c=%20"]):
        write("split_url", "%02d" % i, url)


def message_line():
    for i, line in enumerate(["a+b%20c", "%2B", "100%", "50%off", "%41%zz%41", "%%41", "%d3%e6", "%4",
                              "%0", "%00", "x\ny%+4\n", ""]):
        write("message_line", "%02d" % i, line)


def integer_text():
    for i, text in enumerate(["0012", "-5", "$1F", "0x1f", "  +32767", "-32768", "$FFFF", "-$8000",
                              "9223372036854775807", "-9223372036854775808", "0xFFFFFFFFFFFFFFFF",
                              "12a", "1 2", "$", "", "x", "0X"]):
        write("integer_text", "%02d" % i, text)


def host_check():
    for i, host in enumerate(["127.0.0.1:8731", "localhost:8731", "[::1]:8731", "[::ffff:127.0.0.1]:8731",
                              "192.0.2.7", "evil.test:8731", "127.0.0.1:8731@evil.test", "[::1"]):
        write("host_check", "%02d" % i, host)


if __name__ == "__main__":
    response_reader()
    descriptions()
    split_url()
    message_line()
    integer_text()
    host_check()
